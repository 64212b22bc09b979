# Read by CTest as it starts (a test include file): one test for each case of
# the native end-to-end harness that the filter takes, run with the
# environment that points the harness at the emulated program. Set before:
# harness, filter, environment.
if(NOT EXISTS "${harness}")
  add_test(e2e_harness sh -c
           "echo 'no native harness at ${harness}: build the plain preset first'; exit 77")
  set_tests_properties(e2e_harness PROPERTIES SKIP_RETURN_CODE 77)
  return()
endif()
execute_process(COMMAND "${harness}" --gtest_list_tests "--gtest_filter=${filter}"
                OUTPUT_VARIABLE listing RESULT_VARIABLE status TIMEOUT 60)
if(NOT status EQUAL 0)
  add_test(e2e_harness sh -c "echo 'the native harness could not list its cases'; exit 1")
  return()
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(suite "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE " *#.*" "" line "${line}")
  if(line MATCHES "^([^ ]+\\.)$")
    set(suite "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^  ([^ ]+)$" AND suite)
    set(name "${suite}${CMAKE_MATCH_1}")
    add_test("${name}" "${harness}" "--gtest_filter=${name}")
    set_tests_properties("${name}" PROPERTIES ENVIRONMENT "${environment}" TIMEOUT 300
                         SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
  endif()
endforeach()
