# Included by CTest (TEST_INCLUDE_FILES): one test per suite of the window
# tests, each in an X display of its own, so that the tests of a suite share
# one program start and one display (and, for a suite named "...WithWm", a
# window manager). TALVERO_GUI_TESTS and
# TALVERO_OWN_DISPLAY are set by the file that includes this one.
execute_process(COMMAND "${TALVERO_GUI_TESTS}" --gtest_list_tests
  OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  # Shows the failure to list the tests as a failed test.
  add_test(gui.list_tests "${TALVERO_GUI_TESTS}" --gtest_list_tests)
  return()
endif()
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.")
    set(suite "${CMAKE_MATCH_1}")
    add_test("gui.${suite}" "${TALVERO_OWN_DISPLAY}" "${TALVERO_GUI_TESTS}" "--gtest_filter=${suite}.*")
    set_tests_properties("gui.${suite}" PROPERTIES TIMEOUT 600 LABELS gui)
    # A suite whose name ends in "WithWm" runs under a window manager.
    if(suite MATCHES "WithWm$")
      set_tests_properties("gui.${suite}" PROPERTIES ENVIRONMENT TALVERO_WM=1)
    endif()
  endif()
endforeach()
