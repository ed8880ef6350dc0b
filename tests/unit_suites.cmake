# Included by CTest (see tests/CMakeLists.txt, which sets ZVK_UNIT and
# ZVK_UNIT_DIR): adds one test for each GoogleTest suite of the unit-test
# program, named after the suite and running all its tests in one process.
# A program that is missing or cannot list its tests gives one failing
# test that says so, rather than no unit tests at all.
if(NOT EXISTS "${ZVK_UNIT}")
  add_test(zvk_unit_missing "${CMAKE_COMMAND}" -E echo "${ZVK_UNIT} is not built")
  set_tests_properties(zvk_unit_missing PROPERTIES WILL_FAIL TRUE)
  return()
endif()
execute_process(COMMAND "${ZVK_UNIT}" --gtest_list_tests
                WORKING_DIRECTORY "${ZVK_UNIT_DIR}"
                OUTPUT_VARIABLE listing RESULT_VARIABLE listed TIMEOUT 60)
if(NOT listed EQUAL 0)
  add_test(zvk_unit_listing "${ZVK_UNIT}" --gtest_list_tests)
  return()
endif()
# Suite lines start in the first column and end in a dot ("Suite." or
# "Instance/Suite.", perhaps followed by a comment); test lines are indented.
string(REPLACE ";" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.")
    set(suite "${CMAKE_MATCH_1}")
    add_test("${suite}" "${ZVK_UNIT}" "--gtest_filter=${suite}.*")
    set_tests_properties("${suite}" PROPERTIES WORKING_DIRECTORY "${ZVK_UNIT_DIR}" TIMEOUT 900)
  endif()
endforeach()
