// SSH for real: sshd on 127.0.0.1 with a temporary user, the launch script run
// by zsh through a custom terminal command, and the stored password handed to
// ssh by the broker through an askpass stand-in; ssh-copy-id installing a key
// that only an ssh-agent holds.

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "launch/connect.h"
#include "launch/system_launcher.h"
#include "support/broker_client.h"
#include "support/device_at_sshd.h"
#include "support/file_text.h"
#include "support/launch_fakes.h"
#include "support/scoped_env.h"
#include "support/scratch_dir.h"
#include "support/ssh_agent.h"
#include "support/sshd_server.h"
#include "support/build_paths.h"

namespace tdw::launch {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class SshEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto missing = test::SshdServer::missing_requirement(); !missing.empty()) GTEST_SKIP() << missing;
    if (std::system("command -v zsh >/dev/null") != 0) GTEST_SKIP() << "zsh not installed";
    sshd_.emplace(dir_.path());
    ASSERT_TRUE(sshd_->ok()) << sshd_->reason();
    user_ = sshd_->user();
    password_ = sshd_->password();
    port_ = sshd_->port();
  }

  // The engine starts programs for real, knows the helper and the broker,
  // has the test user's password stored and one device: this machine as
  // "loopback" at sshd's port.
  void prepare(test::FakeEngine& engine, SystemLauncher& launcher) {
    engine.real_launcher = &launcher;
    ASSERT_EQ(test::put_device_at_sshd(engine, *sshd_, dir_.path(), tdw::test::askpass_client(), password_),
              std::nullopt);
  }

  // Waits until the launch script's run has written its exit status.
  std::string wait_for_exit(const fs::path& out) {
    std::string log;
    for (int i = 0; i < 300 && (log = test::file_text(out)).find("exit=") == std::string::npos; ++i) {
      std::this_thread::sleep_for(100ms);
    }
    return log;
  }

  test::ScratchDir dir_;
  std::optional<test::SshdServer> sshd_;
  std::string user_;
  std::string password_;
  Port port_ = 0;
};

TEST_F(SshEndToEnd, StoredPasswordLogsInWithoutPrompt) {
  SystemLauncher launcher;
  test::FakeEngine engine;
  prepare(engine, launcher);

  const fs::path out = dir_ / "session.log";
  engine.settings_.terminal = TerminalApp::Custom;
  // The "terminal" runs the script with zsh, without a terminal and with
  // standard input from /dev/null: a password prompt could not be answered.
  engine.settings_.terminal_custom_command = "{ zsh {script}; echo \"exit=$?\"; } >" + out.string() + " 2>&1";
  engine.settings_.ssh_extra_args = "-F /dev/null -o UserKnownHostsFile=" + (dir_ / "known_hosts").string() +
                                    " -o GlobalKnownHostsFile=/dev/null -o PreferredAuthentications=password"
                                    " -o NumberOfPasswordPrompts=1 -o LogLevel=VERBOSE";
  const fs::path token_log = dir_ / "token";
  ::setenv("TDW_E2E_TOKEN_LOG", token_log.c_str(), 1);

  ConnectOutcome outcome = connect(engine, test::kDeviceAtSshd, ConnectKind::Ssh, std::nullopt, false);
  EXPECT_EQ(std::get<outcome::Launched>(outcome).description, "SSH zu loopback in Terminal geöffnet");

  const std::string log = wait_for_exit(out);
  EXPECT_NE(log.find("Authenticated to 127.0.0.1 ([127.0.0.1]:" + std::to_string(port_) + ") using \"password\"."),
            std::string::npos)
      << log << "\n--- sshd ---\n" << sshd_->log();
  EXPECT_NE(log.find("exit=0"), std::string::npos) << log;

  // The script removed itself, and the token it carried is spent.
  EXPECT_TRUE(fs::is_empty(dir_ / "cache" / "launch"));
  const std::string token = test::file_text(token_log);
  ASSERT_EQ(token.size(), 32u);
  EXPECT_EQ(test::ask_broker(*engine.broker.socket_path(), "GET " + token + "\n"), "ERR\n");
  EXPECT_EQ(engine.broker.pending_for_test(), 0u);
}

// A user whose key lives only in the agent and whose home has no .ssh
// folder: ssh-copy-id logs in with the stored password and installs the key.
TEST_F(SshEndToEnd, CopiesAKeyHeldOnlyByTheAgentIntoAHomeWithoutSshFolder) {
  SystemLauncher launcher;
  test::FakeEngine engine;
  prepare(engine, launcher);

  fs::create_directories(dir_ / "home");
  test::ScopedEnv home("HOME", (dir_ / "home").string());
  fs::create_directories(dir_ / "agent");
  test::SshAgent agent(dir_ / "agent");
  ASSERT_EQ(agent.problem(), "");
  ASSERT_EQ(agent.add_key(), "");
  test::ScopedEnv agent_socket("SSH_AUTH_SOCK", agent.socket().string());

  // ssh-copy-id gets no extra arguments, and ssh reads its configuration and
  // known hosts from the account's home folder, not from $HOME: the ssh it
  // runs, which the script finds first in /usr/bin, is one that keeps them
  // in the scratch folder, put before /usr/bin in the script; where the
  // script puts no /usr/bin first, nothing runs.
  fs::create_directories(dir_ / "bin");
  std::ofstream(dir_ / "bin/ssh") << "#!/bin/sh\nexec /usr/bin/ssh -F /dev/null -o UserKnownHostsFile="
                                  << (dir_ / "known_hosts").string()
                                  << " -o GlobalKnownHostsFile=/dev/null -o NumberOfPasswordPrompts=1 \"$@\"\n";
  fs::permissions(dir_ / "bin/ssh", fs::perms::owner_all);
  const fs::path out = dir_ / "session.log";
  engine.settings_.terminal = TerminalApp::Custom;
  engine.settings_.ssh_accept_new_host_keys = true;
  engine.settings_.terminal_custom_command = "{ grep -q 'export PATH=/usr/bin' {script} && "
                                             "sed -i 's#PATH=/usr/bin#PATH=" + (dir_ / "bin").string() +
                                             ":/usr/bin#' {script} && zsh {script}; echo \"exit=$?\"; } </dev/null >" +
                                             out.string() + " 2>&1";

  ConnectOutcome outcome = connect(engine, test::kDeviceAtSshd, ConnectKind::Ssh, std::nullopt, true, true);
  EXPECT_EQ(std::get<outcome::Launched>(outcome).description, "SSH zu loopback in Terminal geöffnet");
  const std::string log = wait_for_exit(out);
  EXPECT_NE(log.find("Number of key(s) added: 1"), std::string::npos) << log << "\n--- sshd ---\n" << sshd_->log();

  // The server's side holds the agent's key (type and key; the comment may differ).
  const passwd* account = ::getpwnam(user_.c_str());
  ASSERT_NE(account, nullptr);
  std::istringstream key_file(test::file_text(dir_ / "agent/agent_key.pub"));
  std::string type, key;
  key_file >> type >> key;
  ASSERT_FALSE(key.empty());
  EXPECT_NE(test::file_text(fs::path(account->pw_dir) / ".ssh/authorized_keys").find(type + " " + key),
            std::string::npos);

  struct stat st {};
  ASSERT_EQ(::stat((dir_ / "home/.ssh").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
}

} // namespace
} // namespace tdw::launch
