// The keychain on a session bus where nothing provides the Secret Service
// (a bare private bus without any activatable services).

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "support/keychain_no_service_check.h"

// posix_spawnp below hands the daemon this process's environment.
extern char** environ;

namespace tdw::keychain {
namespace {

namespace fs = std::filesystem;

// A dbus-daemon with a configuration that names no service directories.
class BareBus {
 public:
  // Writes a bus configuration into a temp folder named after the process id and starts
  // dbus-daemon in the foreground with its stdout on a pipe. It then blocks until the first line
  // the daemon prints. If the daemon exits without printing, fgets reaches end of file and
  // address_ stays empty, which the test rejects.
  BareBus() {
    dir_ = fs::temp_directory_path() / ("tdw-bare-bus-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    const fs::path config = dir_ / "bus.conf";
    // The configuration names no service directory, so no name on this bus can be activated. Its
    // policy lets clients send to any name and own any name.
    std::ofstream(config) << R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=)" << (dir_ / "bus").string() << R"(</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout becomes the pipe's write end and the child drops the read end, so
    // --print-address=1 writes into the pipe.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string config_arg = "--config-file=" + config.string();
    const char* argv[] = {"dbus-daemon", config_arg.c_str(), "--nofork", "--print-address=1",
                          nullptr};
    const int rc = ::posix_spawnp(&pid_, "dbus-daemon", &actions, nullptr,
                                  const_cast<char* const*>(argv), environ);
    // The parent then closes its own write end. Without that, fgets would never see end of file if
    // the daemon died without printing.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) {
      ::close(out[0]);
      throw std::runtime_error("dbus-daemon could not be started");
    }
    // The daemon prints its address once it listens.
    char buffer[512];
    FILE* stream = ::fdopen(out[0], "r");
    // Only one line is read, and its trailing newline is stripped below.
    if (std::fgets(buffer, sizeof buffer, stream) != nullptr) address_ = buffer;
    std::fclose(stream);
    while (!address_.empty() && address_.back() == '\n') address_.pop_back();
  }
  // Stops and reaps the daemon only when the spawn set a pid. It then removes the folder with
  // errors ignored, so the destructor cannot throw.
  ~BareBus() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  // Copying is barred because two copies would signal the same process and remove the same folder.
  BareBus(const BareBus&) = delete;
  BareBus& operator=(const BareBus&) = delete;

  const std::string& address() const { return address_; }

 private:
  fs::path dir_;
  pid_t pid_ = -1;
  std::string address_;
};

// The bus object lives to the end of the test, so the daemon keeps running while every keychain
// operation is tried against it.
TEST(KeychainWithoutSecretService, EveryOperationFails) {
  BareBus bus;
  ASSERT_FALSE(bus.address().empty());
  ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
  ::unsetenv("DISPLAY");
  expect_no_secret_service();
}

} // namespace
} // namespace tdw::keychain
