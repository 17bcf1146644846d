// The keychain with no session bus at all: every operation fails, saying so,
// and nothing is written anywhere instead.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "support/keychain_no_service_check.h"

namespace tdw::keychain {
namespace {

namespace fs = std::filesystem;

TEST(KeychainWithoutBus, EveryOperationFailsWithoutFallback) {
  const fs::path home = fs::temp_directory_path() / ("tdw-no-bus-" + std::to_string(::getpid()));
  fs::create_directories(home);
  ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (home / "no-bus").string()).c_str(), 1);
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  // libsecret would otherwise be allowed to keep items in a file of its own.
  ::setenv("SECRET_BACKEND", "file", 1);
  ::unsetenv("DISPLAY");

  expect_no_secret_service();

  EXPECT_TRUE(fs::is_empty(home)) << "something was written to " << home;
  fs::remove_all(home);
}

} // namespace
} // namespace tdw::keychain
