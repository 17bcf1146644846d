// The stored password is the device's, for real (ssh_to_loopback.h): with a
// jump host (-J in the user's extra arguments), ssh starts a second ssh for
// the jump host, which asks first. tdw asks the user for that one in the
// terminal, with echo off and a line that says why; the jump host's sshd
// never sees the device's password, and the device's ssh logs in with the
// stored one. The ssh that ssh-copy-id runs gets the stored password too.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/build_paths.h"
#include "support/ssh_agent.h"
#include "support/pty_program.h"
#include "ssh_to_loopback.h"

namespace tdw::helper::device_ssh_only {
namespace {

namespace fs = std::filesystem;

const std::string kOnlyTheDevice =
    "tdw: Diese Frage kommt nicht nachweislich von dem ssh, das Tidewell zum Gerät\r\n"
    "     startet (sie kann etwa von ssh zu einem Jump-Host kommen); das\r\n"
    "     gespeicherte Passwort geht nur an ssh zum Gerät, und tdw stellt die Frage\r\n"
    "     selbst.\r\n";

class JumpHost : public test::SshToLoopback {
 protected:
  void SetUp() override {
    SshToLoopback::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    fs::create_directories(dir_ / "jump");
    jump_.emplace(dir_ / "jump");
    ASSERT_TRUE(jump_->ok()) << jump_->reason();
  }

  std::optional<test::SshdServer> jump_;
};

TEST_F(JumpHost, TheJumpHostsPasswordIsAskedAndTheDeviceGetsTheStoredOne) {
  // ssh hands -F on to the jump host's ssh, but not -o: the file holds
  // what both need.
  std::ofstream(dir_ / "ssh_config") << "Host *\n  UserKnownHostsFile " << known_hosts().string()
                                     << "\n  GlobalKnownHostsFile /dev/null\n  StrictHostKeyChecking accept-new\n"
                                        "  PreferredAuthentications password\n";
  const std::string script =
      launch_script({sshd_->password(), true, false,
                     "-F " + (dir_ / "ssh_config").string() + " -J " + jump_->user() + "@127.0.0.1:" +
                         std::to_string(jump_->port())});
  ASSERT_FALSE(script.empty());
  test::PtyProgram session({script});
  ASSERT_TRUE(session.started());
  const std::string jump_prompt = jump_->user() + "@127.0.0.1's password: ";
  ASSERT_NE(session.wait_for(kOnlyTheDevice + jump_prompt), std::string::npos)
      << session.screen() << "\n--- jump host's sshd ---\n" << jump_->log();
  EXPECT_FALSE(session.echoes());
  session.type(jump_->password() + "\n");

  EXPECT_EQ(session.wait_end(), 0) << session.screen();
  EXPECT_NE(session.screen().find("remote-session-of-" + sshd_->user()), std::string::npos) << session.screen();
  EXPECT_EQ(session.screen().find(prompt()), std::string::npos) << "the device's ssh asked nobody";
  EXPECT_EQ(test::count_of(session.screen(), "tdw:"), 1u) << session.screen();
  const std::string jump_log = jump_->log();
  EXPECT_NE(jump_log.find("Accepted password for " + jump_->user()), std::string::npos) << jump_log;
  EXPECT_EQ(jump_log.find("Failed password"), std::string::npos) << "no other password reached it: " << jump_log;
  const std::string log = sshd_log_with("Accepted password for " + sshd_->user());
  EXPECT_NE(log.find("Accepted password for " + sshd_->user()), std::string::npos) << log;
  EXPECT_EQ(failed_passwords(), 0u) << log;
}

// A ProxyCommand whose ssh leaves the tree: "setsid -f" forks the jump
// host's ssh into a session of its own, without a terminal, handed to init
// or to a subreaper above the launch's ssh: the launch script itself where
// the terminal's command marked itself one and then ran the script. It is
// no ssh that the launch runs: tdw says so and ends it rather than hand it
// the device's password, and the jump host's sshd sees no password at all.
// The device's ssh, without its proxy, fails before it asks; the token is
// left unused, and the window keeps the end.
TEST_F(JumpHost, ADetachedProxyCommandsSshNeverGetsTheDevicesPassword) {
  const fs::path config = dir_ / "ssh_config";
  std::ofstream(config) << "Host *\n  UserKnownHostsFile " << known_hosts().string()
                        << "\n  GlobalKnownHostsFile /dev/null\n  StrictHostKeyChecking accept-new\n"
                           "  PreferredAuthentications password\n";
  const std::string proxy = "ProxyCommand=/usr/bin/setsid -f /usr/bin/ssh -F " + config.string() + " -W %h:%p -p " +
                            std::to_string(jump_->port()) + " " + jump_->user() + "@127.0.0.1";
  const std::string ended = "tdw: Diese Frage kommt nicht nachweislich von dem ssh, das Tidewell zum Gerät\r\n"
                            "     startet (sie kann etwa von ssh zu einem Jump-Host kommen); das\r\n"
                            "     gespeicherte Passwort geht nur an ssh zum Gerät, und ohne Terminal kann\r\n"
                            "     tdw nicht nach dem Passwort fragen; ssh wird beendet, damit es kein leeres\r\n"
                            "     Passwort sendet.\r\n";
  const struct {
    const char* name;
    std::vector<std::string> before; // what runs the script
  } starts[] = {
      {"run directly", {}},
      {"run by a subreaper", {test::ssh_stand_in(), "--subreaper"}},
  };
  for (const auto& start : starts) {
    SCOPED_TRACE(start.name);
    engine_.recorder.started.clear();
    const std::string script =
        launch_script({sshd_->password(), true, false, "-F " + config.string() + " -o '" + proxy + "'"});
    ASSERT_FALSE(script.empty());
    const std::string token = token_in(script);
    std::vector<std::string> command = start.before;
    command.push_back(script);
    test::PtyProgram session(command);
    ASSERT_TRUE(session.started());
    const std::size_t said = session.wait_for(ended);
    ASSERT_NE(said, std::string::npos) << session.screen() << "\n--- jump host's sshd ---\n" << jump_->log();
    ASSERT_NE(session.wait_for("ssh wurde mit Status 255 beendet.", said), std::string::npos) << session.screen();
    session.type("x");
    EXPECT_EQ(session.wait_end(), 255) << session.screen();
    const std::string jump_log = jump_->log();
    EXPECT_EQ(jump_log.find("Failed password"), std::string::npos) << jump_log;
    EXPECT_EQ(jump_log.find("Accepted password"), std::string::npos) << jump_log;
    EXPECT_EQ(sshd_->log().find(" password for "), std::string::npos) << sshd_->log();
    EXPECT_EQ(engine_.broker.take(token), sshd_->password()) << "the token is left for the device";
  }
}

// ssh-copy-id runs the ssh that the launch puts first on PATH, which logs in
// with the stored password and installs a key that only the agent holds.
using KeyCopy = test::SshToLoopbackWithoutTerminal;

TEST_F(KeyCopy, TheSshOfSshCopyIdGetsTheStoredPassword) {
  fs::create_directories(dir_ / "home" / ".ssh");
  fs::create_directories(dir_ / "agent");
  test::SshAgent agent(dir_ / "agent");
  ASSERT_EQ(agent.problem(), "");
  ASSERT_EQ(agent.add_key(), "");
  // An ssh that keeps its configuration and known hosts in the scratch folder.
  fs::create_directories(dir_ / "bin");
  std::ofstream(dir_ / "bin" / "ssh") << "#!/bin/sh\nexec /usr/bin/ssh -F /dev/null -o UserKnownHostsFile="
                                      << known_hosts().string()
                                      << " -o GlobalKnownHostsFile=/dev/null \"$@\"\n";
  fs::permissions(dir_ / "bin" / "ssh", fs::perms::owner_all);

  const std::string script = launch_script({sshd_->password(), true, true});
  ASSERT_FALSE(script.empty());
  ASSERT_TRUE(with_ssh_from(script, dir_ / "bin")) << test::file_text(script);
  const test::ProgramRun run = run_without_terminal(
      script, {"HOME=" + (dir_ / "home").string(), "SSH_AUTH_SOCK=" + agent.socket().string()});
  EXPECT_NE(run.out.find("Number of key(s) added: 1"), std::string::npos) << run.out << "\n--- sshd ---\n"
                                                                           << sshd_->log();
  EXPECT_EQ(run.out.find("tdw:"), std::string::npos) << run.out;
  const std::string log = sshd_log_with("Accepted password for " + sshd_->user());
  EXPECT_NE(log.find("Accepted password for " + sshd_->user()), std::string::npos) << log;
  EXPECT_EQ(failed_passwords(), 0u) << log;
}

} // namespace
} // namespace tdw::helper::device_ssh_only
