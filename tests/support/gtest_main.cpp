// The main of the test programs without a user interface: GoogleTest's own,
// except that a run that skipped a test and failed none ends with the status
// ctest reads as skipped (support/skipped_tests.h).

#include <gtest/gtest.h>

#include "support/skipped_tests.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  return tdw::test::run_all_tests(argv[0]);
}
