#pragma once

// SSH for real, with tdw as ssh's askpass program: sshd on 127.0.0.1 with a
// test user, and the launch script that a connect with a stored password
// writes for it, which the test runs itself (in a pseudo-terminal, or
// without a terminal). The remote side proves a login by naming its user.
// Once a password has been offered, sshd logs every further one, empty ones
// too, as "Failed password" or "Accepted password", so counting them shows
// what ssh sent.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <variant>

#include "launch/connect.h"
#include "support/build_paths.h"
#include "support/launch_fakes.h"
#include "support/scratch_dir.h"
#include "support/sshd_server.h"

namespace tdw::test {

inline std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

class SshToLoopback : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto missing = SshdServer::missing_requirement(); !missing.empty()) GTEST_SKIP() << missing;
    // The launch script's own shell.
    if (::access("/bin/zsh", X_OK) != 0) GTEST_SKIP() << "/bin/zsh not installed";
    sshd_.emplace(dir_.path(), "ForceCommand echo remote-session-of-$(id -un)\n");
    ASSERT_TRUE(sshd_->ok()) << sshd_->reason();
  }

  struct Launch {
    std::string stored_password;
    bool accept_new_host_keys = true;
    // ssh-copy-id in place of ssh; its ssh takes no extra arguments.
    bool copy_key = false;
  };

  // The launch script of an SSH connection to sshd with this stored
  // password, written by connect; no terminal runs it. Known hosts are kept
  // in the scratch folder.
  std::string launch_script(const Launch& launch) {
    engine_.cache = dir_ / "cache";
    engine_.helper = helper_program();
    EXPECT_FALSE(engine_.broker.start(dir_ / "config"));
    engine_.credential = device_credential(sshd_->user(), launch.stored_password);
    Device device;
    device.key = "hs/1";
    device.name = "loopback";
    device.ipv4 = "127.0.0.1";
    device.meta.ssh_port = sshd_->port();
    engine_.devices.push_back(device);
    engine_.settings_.terminal = TerminalApp::Terminal;
    engine_.settings_.ssh_accept_new_host_keys = launch.accept_new_host_keys;
    engine_.settings_.ssh_extra_args = "-F /dev/null -o UserKnownHostsFile=" + known_hosts().string() +
                                       " -o GlobalKnownHostsFile=/dev/null -o PreferredAuthentications=password";
    const ConnectOutcome outcome =
        launch::connect(engine_, "hs/1", ConnectKind::Ssh, std::nullopt, launch.copy_key, launch.copy_key);
    EXPECT_TRUE(std::holds_alternative<outcome::Launched>(outcome));
    // The recording launcher holds the terminal's command: the script is its last word.
    if (engine_.recorder.started.size() != 1) return {};
    return engine_.recorder.started.front().args.back();
  }

  std::filesystem::path known_hosts() const { return dir_ / "known_hosts"; }

  // sshd's log once it holds `text` (30 seconds at most).
  std::string sshd_log_with(const std::string& text) const {
    std::string log;
    for (int i = 0; i < 300 && (log = sshd_->log()).find(text) == std::string::npos; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return log;
  }
  std::size_t failed_passwords() const { return count_of(sshd_->log(), "Failed password for " + sshd_->user()); }
  std::string prompt() const { return sshd_->user() + "@127.0.0.1's password: "; }

  ScratchDir dir_;
  std::optional<SshdServer> sshd_;
  FakeEngine engine_;
};

} // namespace tdw::test
