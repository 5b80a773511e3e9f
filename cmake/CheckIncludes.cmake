# Checks that includes run down the layers of <ROOT>:
#   base -> calclib -> db -> method -> chromatogram -> devices -> gc, samplers
#        -> views -> reports -> app
# A GUI-free file (one under no "ui" folder) includes headers of its own top
# folder and of the folders before it; gc and samplers stand side by side and
# include neither the other. It never includes a header under a "ui" folder.
# Window code (anything under a "ui" folder) may include every folder but app/
# (app's own windows and the program's entry point app/main.cpp excepted),
# with two exceptions: the shared widgets of src/ui stand on base/ alone, and
# devices/, its windows too, knows no driver of gc/ or samplers/ (the shell
# installs those). A top folder outside the
# order fails the check until it is given its place here. System, wx and
# third-party headers (angle brackets, or quoted names outside the project's
# folders) are free.
#   cmake -DROOT=<src folder> -P CheckIncludes.cmake
cmake_minimum_required(VERSION 3.25)

set(layer_order base calclib db method chromatogram devices "gc samplers" views reports app)

get_filename_component(ROOT "${ROOT}" ABSOLUTE)
if(NOT ROOT OR NOT IS_DIRECTORY "${ROOT}/base")
  message(FATAL_ERROR "CheckIncludes: ROOT must be a source folder with a base/ folder")
endif()

# rank_<folder>: the folder's place in the order; folders of one place share it.
set(rank 0)
set(known_folders)
foreach(step IN LISTS layer_order)
  string(REPLACE " " ";" step_folders "${step}")
  foreach(folder IN LISTS step_folders)
    set(rank_${folder} ${rank})
    list(APPEND known_folders ${folder})
  endforeach()
  math(EXPR rank "${rank} + 1")
endforeach()

file(GLOB top_entries RELATIVE "${ROOT}" "${ROOT}/*")
set(project_folders)
foreach(entry IN LISTS top_entries)
  if(IS_DIRECTORY "${ROOT}/${entry}")
    list(APPEND project_folders "${entry}")
  endif()
endforeach()

set(violations)
foreach(folder IN LISTS project_folders)
  if(NOT folder STREQUAL "ui" AND NOT folder IN_LIST known_folders)
    list(APPEND violations "${folder}/: a folder with no place in the order")
  endif()
endforeach()

file(GLOB_RECURSE sources RELATIVE "${ROOT}" "${ROOT}/*.h" "${ROOT}/*.cpp" "${ROOT}/*.c")
list(SORT sources)
foreach(rel IN LISTS sources)
  string(REGEX MATCH "^[^/]+" layer "${rel}")
  if(NOT layer IN_LIST project_folders)
    continue()
  endif()
  set(window_code OFF)
  if(rel MATCHES "(^|/)ui/" OR rel STREQUAL "app/main.cpp")
    set(window_code ON)
  endif()
  if(NOT window_code AND NOT layer IN_LIST known_folders)
    continue()  # reported once for its folder above
  endif()
  file(STRINGS "${ROOT}/${rel}" lines)
  set(line_no 0)
  foreach(line IN LISTS lines)
    math(EXPR line_no "${line_no} + 1")
    if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
      continue()
    endif()
    set(header "${CMAKE_MATCH_1}")
    string(REGEX MATCH "^[^/]+" target "${header}")
    if(NOT header MATCHES "/" OR NOT target IN_LIST project_folders OR target STREQUAL layer)
      if(NOT window_code AND header MATCHES "(^|/)ui/")
        list(APPEND violations "${rel}:${line_no}: includes \"${header}\" (window code in the GUI-free core)")
      endif()
      continue()
    endif()
    if(window_code)
      if(target STREQUAL "app")
        list(APPEND violations "${rel}:${line_no}: includes \"${header}\" (only app/ includes app/)")
      elseif(layer STREQUAL "ui" AND NOT target STREQUAL "base")
        list(APPEND violations "${rel}:${line_no}: includes \"${header}\" (the shared widgets of ui/ include base/ only)")
      elseif(layer STREQUAL "devices" AND target MATCHES "^(gc|samplers)$")
        list(APPEND violations "${rel}:${line_no}: includes \"${header}\" (devices/ knows no driver of ${target}/)")
      endif()
    elseif(header MATCHES "(^|/)ui/")
      list(APPEND violations "${rel}:${line_no}: includes \"${header}\" (window code in the GUI-free core)")
    elseif(NOT target IN_LIST known_folders OR NOT rank_${target} LESS rank_${layer})
      list(APPEND violations "${rel}:${line_no}: includes \"${header}\" (${target} is not below ${layer})")
    endif()
  endforeach()
endforeach()

if(violations)
  list(JOIN violations "\n  " text)
  list(JOIN layer_order " -> " order_text)
  string(REPLACE " samplers" ", samplers" order_text "${order_text}")
  message(FATAL_ERROR "Includes against the order of the layers (${order_text}; "
                      "ui/ folders include any folder but app/, src/ui only base/, devices/ neither gc/ "
                      "nor samplers/):\n  ${text}")
endif()
message(STATUS "Include direction: ${ROOT} is layered correctly")
