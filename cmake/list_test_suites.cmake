# Run after a test program is linked (see TestSuites.cmake): asks the program
# for its tests and writes `listing`, which adds one ctest test per suite with
# the properties from `properties`.
execute_process(COMMAND ${program} --gtest_list_tests
  WORKING_DIRECTORY ${workdir}
  OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status TIMEOUT 60)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${program} --gtest_list_tests failed (${status}):\n${output}${errors}")
endif()
include(${properties})
get_filename_component(program_name ${program} NAME)

string(REPLACE ";" "\\;" output "${output}")
string(REPLACE "\n" ";" lines "${output}")
set(text "")
foreach(line IN LISTS lines)
  # A suite's line starts in the first column ("Suite." or "Suite.  # TypeParam = …");
  # its tests follow, indented.
  if(line MATCHES "^([^ #][^ ]*)\\.")
    set(suite "${CMAKE_MATCH_1}")
    if(suite MATCHES "^DISABLED_")
      continue()
    endif()
    # Programs may hold suites of the same name: the program's name comes first.
    set(name "${program_name}:${suite}")
    string(APPEND text
      "add_test([==[${name}]==] [==[${program}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${workdir}]==] "
      "${suite_properties_text})\n")
  endif()
endforeach()
file(WRITE ${listing} "${text}")
