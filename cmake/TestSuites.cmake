# Registers a GoogleTest program's tests with ctest one suite at a time: each
# suite runs in a process of its own (`program --gtest_filter=Suite.*`), and
# its output names every test that failed. Starting a sanitizer-instrumented
# program costs about half a second before its first test, which a process
# per suite pays a few hundred times per tree rather than once per test.
#
# As with gtest_discover_tests, the program lists its tests right after it is
# linked; ctest reads the list when it starts.
#
# tdw_add_test_suites(target [LABELS l...] [TIMEOUT s] [ENVIRONMENT e...] [RUN_SERIAL])
set(TDW_TEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/list_test_suites.cmake)

function(tdw_add_test_suites target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "RUN_SERIAL" "TIMEOUT" "LABELS;ENVIRONMENT")
  set(listing "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  set(properties "${CMAKE_CURRENT_BINARY_DIR}/${target}_suite_properties.cmake")
  set(property_text "LABELS [==[${arg_LABELS}]==]")
  if(arg_TIMEOUT)
    string(APPEND property_text " TIMEOUT ${arg_TIMEOUT}")
  endif()
  if(arg_ENVIRONMENT)
    string(APPEND property_text " ENVIRONMENT [==[${arg_ENVIRONMENT}]==]")
  endif()
  if(arg_RUN_SERIAL)
    string(APPEND property_text " RUN_SERIAL TRUE")
  endif()
  file(WRITE ${properties} "set(suite_properties_text [===[${property_text}]===])\n")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D program=$<TARGET_FILE:${target}> -D listing=${listing}
            -D properties=${properties} -D workdir=${CMAKE_CURRENT_BINARY_DIR}
            -P ${TDW_TEST_SUITES_SCRIPT}
    BYPRODUCTS ${listing}
    VERBATIM)
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${listing})
endfunction()
