# Registers a GoogleTest program's tests with ctest one suite at a time: each
# suite runs in a process of its own (`program --gtest_filter=Suite.*`), and
# its output names every test that failed. Starting a sanitizer-instrumented
# program costs about half a second before its first test, which a process
# per suite pays a few hundred times per tree rather than once per test.
#
# As with gtest_discover_tests, the program writes the names of its suites
# right after it is linked (list_test_suites.cmake); when ctest starts, the
# file written here adds a test for each with the properties given here.
#
# tdw_add_test_suites(target [LABELS l...] [TIMEOUT s] [ENVIRONMENT e...] [RUN_SERIAL])
set(TDW_TEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/list_test_suites.cmake)

function(tdw_add_test_suites target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "RUN_SERIAL" "TIMEOUT" "LABELS;ENVIRONMENT")
  set(suites "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  set(tests "${CMAKE_CURRENT_BINARY_DIR}/${target}_tests.cmake")
  # A suite that skipped a test and failed none ends with status 77
  # (tests/support/skipped_tests.h), which ctest shows as skipped.
  set(properties "WORKING_DIRECTORY [==[${CMAKE_CURRENT_BINARY_DIR}]==] LABELS [==[${arg_LABELS}]==] SKIP_RETURN_CODE 77")
  if(arg_TIMEOUT)
    string(APPEND properties " TIMEOUT ${arg_TIMEOUT}")
  endif()
  if(arg_ENVIRONMENT)
    string(APPEND properties " ENVIRONMENT [==[${arg_ENVIRONMENT}]==]")
  endif()
  if(arg_RUN_SERIAL)
    string(APPEND properties " RUN_SERIAL TRUE")
  endif()
  # Programs may hold suites of the same name: the program's name comes first.
  file(GENERATE OUTPUT ${tests} CONTENT
"if(EXISTS [==[${suites}]==])
  include([==[${suites}]==])
  foreach(suite IN LISTS suites)
    add_test(\"${target}:\${suite}\" [==[$<TARGET_FILE:${target}>]==] \"--gtest_filter=\${suite}.*\")
    set_tests_properties(\"${target}:\${suite}\" PROPERTIES ${properties})
  endforeach()
else()
  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)
endif()
")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D program=$<TARGET_FILE:${target}> -D suites=${suites}
            -D workdir=${CMAKE_CURRENT_BINARY_DIR} -P ${TDW_TEST_SUITES_SCRIPT}
    BYPRODUCTS ${suites}
    VERBATIM)
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${tests})
endfunction()
