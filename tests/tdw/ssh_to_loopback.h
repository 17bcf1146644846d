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
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "launch/connect.h"
#include "support/build_paths.h"
#include "support/device_at_sshd.h"
#include "support/file_text.h"
#include "support/launch_fakes.h"
#include "support/program_run.h"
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
    sshd_.emplace(dir_.path(), "ForceCommand echo remote-session-of-$(id -un)\n" + more_sshd_config());
    ASSERT_TRUE(sshd_->ok()) << sshd_->reason();
  }

  // Lines for sshd's configuration after the test's own.
  virtual std::string more_sshd_config() const { return {}; }

  struct Launch {
    std::string stored_password;
    bool accept_new_host_keys = true;
    // ssh-copy-id in place of ssh; its ssh takes no extra arguments.
    bool copy_key = false;
    // The user's extra arguments for ssh; none: known hosts in the scratch
    // folder, and password authentication.
    std::string extra_args;
  };

  // The launch script of an SSH connection to sshd with this stored
  // password, written by connect; no terminal runs it.
  std::string launch_script(const Launch& launch) {
    EXPECT_EQ(put_device_at_sshd(engine_, *sshd_, dir_.path(), helper_program(), launch.stored_password),
              std::nullopt);
    engine_.settings_.terminal = TerminalApp::Terminal;
    engine_.settings_.ssh_accept_new_host_keys = launch.accept_new_host_keys;
    engine_.settings_.ssh_extra_args = !launch.extra_args.empty()
                                           ? launch.extra_args
                                           : "-F /dev/null -o UserKnownHostsFile=" + known_hosts().string() +
                                                 " -o GlobalKnownHostsFile=/dev/null -o PreferredAuthentications=password";
    const ConnectOutcome outcome =
        launch::connect(engine_, kDeviceAtSshd, ConnectKind::Ssh, std::nullopt, launch.copy_key, launch.copy_key);
    EXPECT_TRUE(std::holds_alternative<outcome::Launched>(outcome));
    // The recording launcher holds the terminal's command: the script is its last word.
    if (engine_.recorder.started.size() != 1) return {};
    return engine_.recorder.started.front().args.back();
  }

  std::filesystem::path known_hosts() const { return dir_ / "known_hosts"; }

  // The key copy's script with `folder` before /usr/bin, where ssh-copy-id
  // finds its ssh: ssh reads its configuration and known hosts from the
  // account's home folder, and an ssh in `folder` keeps them in the scratch
  // folder. False where the script puts no /usr/bin first.
  static bool with_ssh_from(const std::string& script, const std::filesystem::path& folder) {
    std::string text = file_text(script);
    const std::string path = "export PATH=/usr/bin";
    const std::size_t at = text.find(path);
    if (at == std::string::npos) return false;
    text.insert(at + path.size() - std::string_view("/usr/bin").size(), folder.string() + ":");
    std::ofstream(script, std::ios::trunc) << text;
    return true;
  }

  // The one-time token that a launch script exports, quoted or not; empty
  // when it has none.
  static std::string token_in(const std::string& script) {
    const std::string text = file_text(script);
    const std::string variable = "TDW_ASKPASS_TOKEN=";
    std::size_t at = text.find(variable);
    if (at == std::string::npos) return {};
    at += variable.size();
    if (text[at] == '\'') ++at;
    return text.substr(at, 32);
  }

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

// The launch script run without a terminal, as a terminal command may run
// it; setsid starts it without a controlling terminal.
class SshToLoopbackWithoutTerminal : public SshToLoopback {
 protected:
  void SetUp() override {
    if (::access(kSetsid, X_OK) != 0) GTEST_SKIP() << kSetsid << " not installed";
    SshToLoopback::SetUp();
  }

  // The script's standard output and error go to one file, in the order
  // they were written, as they go to one terminal: run.out.
  ProgramRun run_without_terminal(const std::string& script, std::vector<std::string> env = {}) {
    env.push_back("PATH=/usr/bin:/bin");
    return run_program(kSetsid, {"/bin/sh", "-c", "exec \"$0\" 2>&1", script}, std::move(env), dir_.path());
  }

  static constexpr const char* kSetsid = "/usr/bin/setsid";
};

} // namespace tdw::test
