#pragma once

namespace tdw::test {

// The status with which a test program tells ctest that it skipped a test
// and failed none (every suite test carries it as ctest's skip code).
inline constexpr int kSkippedStatus = 77;

// Runs every test selected on the command line, as RUN_ALL_TESTS does, and
// returns the status for ctest: GoogleTest's own when a test failed, else
// kSkippedStatus when one skipped, else 0. Each skipped test is named with
// its reason on standard output and, when TDW_SKIPPED_TESTS names a file,
// appended to that file as one line, "program:Suite.Test<TAB>reason", so
// that a whole run can list its skips at the end.
int run_all_tests(const char* program);

} // namespace tdw::test
