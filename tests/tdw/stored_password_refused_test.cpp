// A stored SSH password that the server refuses, for real: sshd on 127.0.0.1
// with a test user, the launch script as a connect writes it, ssh running the
// built `tdw` as its askpass helper. The stored password is offered once. In
// a terminal (a pseudo-terminal the test holds) tdw then asks the user, and
// what the user types logs in; without one, tdw ends ssh, and the script
// keeps the end on the screen. Either way no password the user did not give
// reaches the server: once the stored password has failed, sshd logs every
// further password, empty ones too, as "Failed password" or "Accepted
// password", so the count of failures shows whether ssh sent anything more.

#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <thread>
#include <variant>

#include "launch/connect.h"
#include "support/build_paths.h"
#include "support/launch_fakes.h"
#include "support/program_run.h"
#include "support/pty_program.h"
#include "support/scratch_dir.h"
#include "support/sshd_server.h"

namespace tdw::helper::stored_password_refused {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kUsedNotice =
    "tdw: Kein gespeichertes Passwort mehr (schon verwendet oder abgelaufen).";

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

class RefusedStoredPassword : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto missing = test::SshdServer::missing_requirement(); !missing.empty()) GTEST_SKIP() << missing;
    // The launch script's own shell.
    if (::access("/bin/zsh", X_OK) != 0) GTEST_SKIP() << "/bin/zsh not installed";
    // The remote side proves the login by naming its user.
    sshd_.emplace(dir_.path(), "ForceCommand echo remote-session-of-$(id -un)\n");
    ASSERT_TRUE(sshd_->ok()) << sshd_->reason();
  }

  // The launch script of an SSH connection to sshd whose stored password is
  // wrong, written by connect; no terminal runs it.
  std::string launch_script() {
    engine_.cache = dir_ / "cache";
    engine_.helper = test::helper_program();
    EXPECT_FALSE(engine_.broker.start(dir_ / "config"));
    engine_.credential = test::device_credential(sshd_->user(), "nicht das Passwort");
    Device device;
    device.key = "hs/1";
    device.name = "loopback";
    device.ipv4 = "127.0.0.1";
    device.meta.ssh_port = sshd_->port();
    engine_.devices.push_back(device);
    engine_.settings_.terminal = TerminalApp::Terminal;
    engine_.settings_.ssh_extra_args = "-F /dev/null -o UserKnownHostsFile=" + (dir_ / "known_hosts").string() +
                                       " -o GlobalKnownHostsFile=/dev/null -o PreferredAuthentications=password";
    const ConnectOutcome outcome = launch::connect(engine_, "hs/1", ConnectKind::Ssh, std::nullopt, false);
    EXPECT_TRUE(std::holds_alternative<outcome::Launched>(outcome));
    // The recording launcher holds the terminal's command: the script is its last word.
    if (engine_.recorder.started.size() != 1) return {};
    return engine_.recorder.started.front().args.back();
  }

  // sshd's log once it holds `text` (30 seconds at most).
  std::string sshd_log_with(const std::string& text) const {
    std::string log;
    for (int i = 0; i < 300 && (log = sshd_->log()).find(text) == std::string::npos; ++i) {
      std::this_thread::sleep_for(100ms);
    }
    return log;
  }
  std::size_t failed_passwords() const { return count_of(sshd_->log(), "Failed password for " + sshd_->user()); }
  std::string prompt() const { return sshd_->user() + "@127.0.0.1's password: "; }

  test::ScratchDir dir_;
  std::optional<test::SshdServer> sshd_;
  test::FakeEngine engine_;
};

TEST_F(RefusedStoredPassword, AskedInTheTerminalTheUsersPasswordLogsIn) {
  const std::string script = launch_script();
  ASSERT_FALSE(script.empty());
  test::PtyProgram session({script});
  ASSERT_TRUE(session.started());
  ASSERT_NE(session.wait_for(kUsedNotice + "\r\n" + prompt()), std::string::npos)
      << session.screen() << "\n--- sshd ---\n" << sshd_->log();
  // The stored password failed once, and nothing followed it.
  sshd_log_with("Failed password");
  EXPECT_EQ(failed_passwords(), 1u) << sshd_->log();
  EXPECT_FALSE(session.echoes());

  session.type(sshd_->password() + "\n");
  EXPECT_EQ(session.wait_end(), 0) << session.screen();
  EXPECT_NE(session.screen().find("remote-session-of-" + sshd_->user()), std::string::npos) << session.screen();
  EXPECT_EQ(session.screen().find(sshd_->password()), std::string::npos) << session.screen();
  const std::string log = sshd_log_with("Accepted password for " + sshd_->user());
  EXPECT_NE(log.find("Accepted password for " + sshd_->user()), std::string::npos) << log;
  EXPECT_EQ(failed_passwords(), 1u) << log;
}

TEST_F(RefusedStoredPassword, CtrlCAtThePromptSendsNothing) {
  const std::string script = launch_script();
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
// cannot ask, ends ssh and says why; the script keeps that on the screen.
TEST_F(RefusedStoredPassword, WithoutTerminalSshEndsAfterTheStoredPassword) {
  const std::string script = launch_script();
  ASSERT_FALSE(script.empty());
  const char* setsid = "/usr/bin/setsid";
  if (::access(setsid, X_OK) != 0) GTEST_SKIP() << setsid << " not installed";
  const test::ProgramRun run = test::run_program(setsid, {script}, {"PATH=/usr/bin:/bin"}, dir_.path());
  EXPECT_EQ(run.status, 143) << run.out << run.err;
  EXPECT_NE(run.err.find("tdw: Tidewell gibt für dieses Einmal-Token kein Passwort heraus (unbekannt, schon "
                         "verwendet oder abgelaufen), und ohne Terminal kann tdw nicht nach dem Passwort fragen; ssh "
                         "wurde beendet, damit es kein leeres Passwort sendet.\n"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.out.find("ssh wurde mit Status 143 beendet."), std::string::npos) << run.out;
  const std::string log = sshd_log_with("Connection closed");
  EXPECT_EQ(failed_passwords(), 1u) << log;
  EXPECT_EQ(log.find("Accepted"), std::string::npos) << log;
}

} // namespace
} // namespace tdw::helper::stored_password_refused
