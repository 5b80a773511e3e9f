# The program's path as the desktop entry writes it (included by the install
# step, cmake/Install.cmake).
#
# talvero_desktop_exec(<path> <out>): the path as the first word of the Exec
# key. A path without a character that desktop entries reserve for quoting
# stands as it is: the generic opener of xdg-utils (xdg-open with no
# desktop named) takes the first word of Exec for the program, quotes and all,
# and fails on a quoted one. A path with such a character is quoted, with
# '"', '`', '$' and '\' escaped inside the quotes. '%' is doubled either way
# (a lone one starts a field code), and the value's own escape doubles every
# '\' once more.
#
# talvero_desktop_string(<text> <out>): the text as a string value (TryExec).
function(talvero_desktop_exec path out)
  set(arg "${path}")
  string(REGEX MATCH "[ \t\n\"'\\\\><~|&;$*?#()`]" reserved "${arg}")
  if(NOT reserved STREQUAL "")
    string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" arg "${arg}")
    set(arg "\"${arg}\"")
  endif()
  string(REPLACE "%" "%%" arg "${arg}")
  talvero_desktop_string("${arg}" arg)
  set(${out} "${arg}" PARENT_SCOPE)
endfunction()

function(talvero_desktop_string text out)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\n" "\\n" text "${text}")
  string(REPLACE "\t" "\\t" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
