// A stored SSH password that the server refuses, for real (ssh_to_loopback.h):
// the stored password is offered once. In a terminal (a pseudo-terminal the
// test holds) tdw then asks the user, and what the user types logs in;
// without one, tdw ends ssh, whichever ssh program runs it, and the script
// keeps the end on the screen. Either way no password the user did not give
// reaches the server.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/file_text.h"
#include "support/pty_program.h"
#include "support/scoped_env.h"
#include "support/ssh_agent.h"
#include "ssh_to_loopback.h"

namespace tdw::helper::stored_password_refused {
namespace {

namespace fs = std::filesystem;

// tdw's lines before its question, where ssh asks again right after the
// stored password.
const std::string kRefusedNotice =
    "tdw: Der Server hat das gespeicherte Passwort abgelehnt; ändern in Tidewell\r\n"
    "     unter „Zugangsdaten“. tdw fragt jetzt selbst nach dem Passwort für ssh.";
const std::string kWrongPassword = "nicht das Passwort";

using RefusedStoredPassword = test::SshToLoopback;

// The user mistypes the password once: ssh says so itself, and tdw, which
// handed this ssh the user's answer last, adds nothing.
TEST_F(RefusedStoredPassword, AskedInTheTerminalTheUsersPasswordLogsIn) {
  const std::string script = launch_script({kWrongPassword});
  ASSERT_FALSE(script.empty());
  test::PtyProgram session({script});
  ASSERT_TRUE(session.started());
  const std::size_t asked = session.wait_for(kRefusedNotice + "\r\n" + prompt());
  ASSERT_NE(asked, std::string::npos) << session.screen() << "\n--- sshd ---\n" << sshd_->log();
  // The stored password failed once, and nothing followed it.
  sshd_log_with("Failed password");
  EXPECT_EQ(failed_passwords(), 1u) << sshd_->log();
  EXPECT_FALSE(session.echoes());

  session.type("vertippt\n");
  const std::size_t again = session.wait_for("\r\n" + prompt(), asked);
  ASSERT_NE(again, std::string::npos) << session.screen();
  // ssh's line, and none of tdw's, before ssh's question.
  const std::string between = session.screen().substr(asked, again - prompt().size() - asked);
  EXPECT_NE(between.find("Permission denied, please try again."), std::string::npos) << between;
  EXPECT_EQ(between.find("tdw"), std::string::npos) << between;
  session.type(sshd_->password() + "\n");
  EXPECT_EQ(session.wait_end(), 0) << session.screen();
  EXPECT_NE(session.screen().find("remote-session-of-" + sshd_->user()), std::string::npos) << session.screen();
  EXPECT_EQ(session.screen().find(sshd_->password()), std::string::npos) << session.screen();
  const std::string log = sshd_log_with("Accepted password for " + sshd_->user());
  EXPECT_NE(log.find("Accepted password for " + sshd_->user()), std::string::npos) << log;
  EXPECT_EQ(failed_passwords(), 2u) << log;
}

// The token was no longer good before ssh asked (another ssh took it, or
// it expired): tdw says so, and nothing of the server, which never saw the
// stored password.
TEST_F(RefusedStoredPassword, ATokenNoLongerGoodIsSaidSoAndTheTypedPasswordLogsIn) {
  const std::string script = launch_script({sshd_->password()});
  ASSERT_FALSE(script.empty());
  ASSERT_TRUE(engine_.broker.take(token_in(script))) << test::file_text(script);
  test::PtyProgram session({script});
  ASSERT_TRUE(session.started());
  const std::string notice = "tdw: Das Einmal-Token für das gespeicherte Passwort gilt nicht (mehr): nach 5\r\n"
                             "     Minuten abgelaufen, von einem anderen ssh verwendet oder unbekannt. tdw\r\n"
                             "     fragt jetzt selbst nach dem Passwort für ssh.\r\n";
  ASSERT_NE(session.wait_for(notice + prompt()), std::string::npos)
      << session.screen() << "\n--- sshd ---\n" << sshd_->log();
  session.type(sshd_->password() + "\n");
  EXPECT_EQ(session.wait_end(), 0) << session.screen();
  EXPECT_NE(session.screen().find("remote-session-of-" + sshd_->user()), std::string::npos) << session.screen();
  const std::string log = sshd_log_with("Accepted password for " + sshd_->user());
  EXPECT_NE(log.find("Accepted password for " + sshd_->user()), std::string::npos) << log;
  EXPECT_EQ(failed_passwords(), 0u) << log;
}

TEST_F(RefusedStoredPassword, CtrlCAtThePromptSendsNothing) {
  const std::string script = launch_script({kWrongPassword});
  ASSERT_FALSE(script.empty());
  test::PtyProgram session({script});
  ASSERT_TRUE(session.started());
  ASSERT_NE(session.wait_for(prompt()), std::string::npos) << session.screen() << "\n--- sshd ---\n" << sshd_->log();
  session.type("\x03");
  session.wait_end();
  EXPECT_TRUE(session.echoes());
  const std::string log = sshd_log_with("Connection closed");
  EXPECT_NE(log.find("Connection closed"), std::string::npos) << log;
  EXPECT_EQ(failed_passwords(), 1u) << log;
  EXPECT_EQ(log.find("Accepted"), std::string::npos) << log;
}

// No terminal, as when a terminal command runs the script without one: tdw
// cannot ask, says why and ends ssh; the script keeps that on the screen.
class RefusedStoredPasswordWithoutTerminal : public test::SshToLoopbackWithoutTerminal {
 protected:
  // sshd's log once the connection that ssh was ended in has closed: any
  // password sent after the stored one is logged before that.
  std::string log_after_the_end() const {
    std::string log;
    for (int i = 0; i < 300; ++i) {
      log = sshd_->log();
      const std::size_t failed = log.rfind("Failed password");
      if (failed != std::string::npos && log.find("Connection closed", failed) != std::string::npos) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return log;
  }
};

const std::string kEndedWithoutTerminal =
    "tdw: Der Server hat das gespeicherte Passwort abgelehnt (ändern in Tidewell\n"
    "     unter „Zugangsdaten“), und ohne Terminal kann tdw nicht nach dem Passwort\n"
    "     fragen; ssh wird beendet, damit es kein leeres Passwort sendet.\n";

// tdw's line is out before ssh ends, so the script's own line, which ssh's
// end lets it write, comes after it, and the script ends with both written.
TEST_F(RefusedStoredPasswordWithoutTerminal, SshEndsAfterTheStoredPassword) {
  const std::string script = launch_script({kWrongPassword});
  ASSERT_FALSE(script.empty());
  const test::ProgramRun run = run_without_terminal(script);
  EXPECT_EQ(run.status, 143) << run.out;
  const std::size_t said = run.out.find(kEndedWithoutTerminal);
  ASSERT_NE(said, std::string::npos) << run.out;
  EXPECT_NE(run.out.find("ssh wurde mit Status 143 beendet.", said), std::string::npos) << run.out;
  const std::string log = log_after_the_end();
  EXPECT_EQ(failed_passwords(), 1u) << log;
  EXPECT_EQ(log.find("Accepted"), std::string::npos) << log;
}

// The key copy's ssh is ended too, also one that is not /usr/bin/ssh: a
// copy of it in a folder of its own, which the test puts where the launch
// puts /usr/bin (behind a script that keeps ssh's configuration and known
// hosts in the scratch folder).
TEST_F(RefusedStoredPasswordWithoutTerminal, TheKeyCopysSshElsewhereIsEndedToo) {
  fs::create_directories(dir_ / "home");
  const test::ScopedEnv home("HOME", (dir_ / "home").string());
  fs::create_directories(dir_ / "agent");
  test::SshAgent agent(dir_ / "agent");
  ASSERT_EQ(agent.problem(), "");
  ASSERT_EQ(agent.add_key(), "");
  fs::create_directories(dir_ / "elsewhere");
  fs::copy_file("/usr/bin/ssh", dir_ / "elsewhere" / "ssh");
  fs::create_directories(dir_ / "bin");
  std::ofstream(dir_ / "bin" / "ssh") << "#!/bin/sh\nexec " << (dir_ / "elsewhere" / "ssh").string()
                                      << " -F /dev/null -o UserKnownHostsFile=" << known_hosts().string()
                                      << " -o GlobalKnownHostsFile=/dev/null \"$@\"\n";
  fs::permissions(dir_ / "bin" / "ssh", fs::perms::owner_all);

  const std::string script = launch_script({kWrongPassword, true, true});
  ASSERT_FALSE(script.empty());
  ASSERT_TRUE(with_ssh_from(script, dir_ / "bin")) << test::file_text(script);
  const test::ProgramRun run = run_without_terminal(
      script, {"HOME=" + (dir_ / "home").string(), "SSH_AUTH_SOCK=" + agent.socket().string()});
  EXPECT_NE(run.out.find(kEndedWithoutTerminal), std::string::npos) << run.out;
  const std::string log = log_after_the_end();
  EXPECT_EQ(failed_passwords(), 1u) << log;
  EXPECT_EQ(log.find("Accepted"), std::string::npos) << log;
}

} // namespace
} // namespace tdw::helper::stored_password_refused
