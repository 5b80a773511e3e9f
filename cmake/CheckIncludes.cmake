# Checks that includes run down the layers: a file under <ROOT>/base includes
# no header of another folder of <ROOT>, and no subsystem folder includes the
# application shell under <ROOT>/app. System, wx and third-party headers
# (angle brackets, or quoted names outside the project's folders) are free.
#   cmake -DROOT=<src folder> -P CheckIncludes.cmake
cmake_minimum_required(VERSION 3.25)

get_filename_component(ROOT "${ROOT}" ABSOLUTE)
if(NOT ROOT OR NOT IS_DIRECTORY "${ROOT}/base")
  message(FATAL_ERROR "CheckIncludes: ROOT must be a source folder with a base/ folder")
endif()

file(GLOB top_entries RELATIVE "${ROOT}" "${ROOT}/*")
set(project_folders)
foreach(entry IN LISTS top_entries)
  if(IS_DIRECTORY "${ROOT}/${entry}")
    list(APPEND project_folders "${entry}")
  endif()
endforeach()

set(violations)
file(GLOB_RECURSE sources RELATIVE "${ROOT}" "${ROOT}/*.h" "${ROOT}/*.cpp" "${ROOT}/*.c")
list(SORT sources)
foreach(rel IN LISTS sources)
  string(REGEX MATCH "^[^/]+" layer "${rel}")
  if(layer STREQUAL "app" OR NOT layer IN_LIST project_folders)
    continue()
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
    if(NOT header MATCHES "/" OR NOT target IN_LIST project_folders)
      continue()
    endif()
    if((layer STREQUAL "base" AND NOT target STREQUAL "base") OR target STREQUAL "app")
      list(APPEND violations "${rel}:${line_no}: includes \"${header}\"")
    endif()
  endforeach()
endforeach()

if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "Includes that point up the layers (base/ includes only base/; "
                      "no subsystem includes app/):\n  ${text}")
endif()
message(STATUS "Include direction: ${ROOT} is layered correctly")
