# Run after a test program is linked (see TestSuites.cmake): asks the program
# for its tests and writes the names of its suites to `suites`, as the list
# `suites`.
execute_process(COMMAND ${program} --gtest_list_tests
  WORKING_DIRECTORY ${workdir}
  OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status TIMEOUT 60)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${program} --gtest_list_tests failed (${status}):\n${output}${errors}")
endif()

string(REPLACE ";" "\\;" output "${output}")
string(REPLACE "\n" ";" lines "${output}")
set(names "")
foreach(line IN LISTS lines)
  # A suite's line starts in the first column ("Suite." or "Suite.  # TypeParam = …");
  # its tests follow, indented.
  if(line MATCHES "^([^ #][^ ]*)\\.")
    set(suite "${CMAKE_MATCH_1}")
    if(NOT suite MATCHES "^DISABLED_")
      string(APPEND names " [==[${suite}]==]")
    endif()
  endif()
endforeach()
file(WRITE ${suites} "set(suites${names})\n")
