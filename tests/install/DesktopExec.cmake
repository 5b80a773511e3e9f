# The program's path in the desktop entry's Exec and TryExec keys: bare where
# it has no character that desktop entries reserve (so that the generic
# xdg-open finds the program), quoted and escaped where it has one.
# Usage: cmake -DROOT=<source folder> -P DesktopExec.cmake
include(${ROOT}/cmake/DesktopEntry.cmake)

set(failures "")
function(expect_exec path wanted)
  talvero_desktop_exec("${path}" got)
  if(NOT got STREQUAL wanted)
    set(failures "${failures}\n  Exec for [${path}]: [${got}], not [${wanted}]" PARENT_SCOPE)
  endif()
endfunction()
function(expect_string text wanted)
  talvero_desktop_string("${text}" got)
  if(NOT got STREQUAL wanted)
    set(failures "${failures}\n  string for [${text}]: [${got}], not [${wanted}]" PARENT_SCOPE)
  endif()
endfunction()

expect_exec("/usr/local/bin/talvero" "/usr/local/bin/talvero")
expect_exec("/home/анна/программа/bin/talvero" "/home/анна/программа/bin/talvero")
expect_exec("/opt/a-b_c.d+e,f=g@h:i/bin/talvero" "/opt/a-b_c.d+e,f=g@h:i/bin/talvero")
expect_exec("/opt/my talvero/bin/talvero" "\"/opt/my talvero/bin/talvero\"")
expect_exec("/opt/it's/talvero" "\"/opt/it's/talvero\"")
expect_exec("/opt/a(1)/talvero" "\"/opt/a(1)/talvero\"")
expect_exec("/opt/~me/talvero" "\"/opt/~me/talvero\"")
# '"', '`', '$' and '\' escaped inside the quotes, and the escape's '\'
# doubled by the value's own escaping.
expect_exec("/opt/a\"b/talvero" "\"/opt/a\\\\\"b/talvero\"")
expect_exec("/opt/a`b/talvero" "\"/opt/a\\\\`b/talvero\"")
expect_exec("/opt/a$b/talvero" "\"/opt/a\\\\$b/talvero\"")
expect_exec("/opt/a\\b/talvero" "\"/opt/a\\\\\\\\b/talvero\"")
# A '%' is no field code.
expect_exec("/opt/100%/talvero" "/opt/100%%/talvero")
expect_exec("/opt/100 %/talvero" "\"/opt/100 %%/talvero\"")

expect_string("/opt/my talvero/bin/talvero" "/opt/my talvero/bin/talvero")
expect_string("/opt/a\\b/talvero" "/opt/a\\\\b/talvero")

if(failures)
  message(FATAL_ERROR "The desktop entry names the program wrongly:${failures}")
endif()
