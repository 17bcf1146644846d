// Linked into every keyring test program: such a program runs only inside
// scripts/with-keyring.sh, which gives it a private bus and a throw-away
// keyring; anywhere else the process stops before it touches any bus, so
// that no test ever reads or writes the user's own keyring.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

class PrivateKeyringOnly : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* expected = std::getenv("TDW_TEST_KEYRING_BUS");
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (expected == nullptr || bus == nullptr || std::string(expected) != bus) {
      std::fprintf(stderr, "keyring tests run only inside scripts/with-keyring.sh (a private keyring)\n");
      std::_Exit(2);
    }
  }
};

const auto* const kGuard = ::testing::AddGlobalTestEnvironment(new PrivateKeyringOnly);

} // namespace
