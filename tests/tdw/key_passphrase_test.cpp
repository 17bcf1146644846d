// A key with a passphrase that no agent holds, against a real sshd that
// takes keys only, with a stored password for the device
// (ssh_to_loopback.h): ssh asks for the passphrase, and tdw asks the user
// in the terminal as ssh itself would, with echo off; the key logs in and
// the token stays unused. Without a terminal tdw's line says which question
// it could not ask and that ssh goes on without the key, and ssh, which
// sends nothing to the server for it, is not ended.

#include <gtest/gtest.h>
#include <pwd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/file_text.h"
#include "support/pty_program.h"
#include "support/scoped_env.h"
#include "ssh_to_loopback.h"

namespace tdw::helper::key_passphrase {
namespace {

namespace fs = std::filesystem;

const std::string kPassphrase = "lange Passphrase";

template <typename Fixture>
class KeysOnly : public Fixture {
 protected:
  std::string more_sshd_config() const override {
    return "StrictModes no\nMatch all\n  PasswordAuthentication no\n  PubkeyAuthentication yes\n"
           "  AuthorizedKeysFile .ssh/authorized_keys\n";
  }

  // The user's key, with its passphrase, and the launch script of a connect
  // that offers it alone.
  std::string key_launch_script() {
    const fs::path key = this->dir_ / "id_ed25519";
    if (std::system(("ssh-keygen -q -t ed25519 -N '" + kPassphrase + "' -f " + key.string()).c_str()) != 0) return {};
    const passwd* account = ::getpwnam(this->sshd_->user().c_str());
    if (account == nullptr) return {};
    fs::create_directories(fs::path(account->pw_dir) / ".ssh");
    fs::copy_file(key.string() + ".pub", fs::path(account->pw_dir) / ".ssh" / "authorized_keys");
    return this->launch_script({this->sshd_->password(), true, false,
                                "-F /dev/null -o UserKnownHostsFile=" + this->known_hosts().string() +
                                    " -o GlobalKnownHostsFile=/dev/null -o PreferredAuthentications=publickey"
                                    " -o IdentitiesOnly=yes -i " + key.string()});
  }

  // No agent offers a key.
  test::ScopedEnv no_agent_{"SSH_AUTH_SOCK", std::nullopt};
};

using KeyWithPassphrase = KeysOnly<test::SshToLoopback>;

TEST_F(KeyWithPassphrase, IsAskedInTheTerminalAndLogsIn) {
  const std::string script = key_launch_script();
  ASSERT_FALSE(script.empty());
  test::PtyProgram session({script});
  ASSERT_TRUE(session.started());
  const std::string question = "Enter passphrase for key '" + (dir_ / "id_ed25519").string() + "': ";
  const std::size_t asked = session.wait_for(question);
  ASSERT_NE(asked, std::string::npos) << session.screen() << "\n--- sshd ---\n" << sshd_->log();
  EXPECT_FALSE(session.echoes());
  session.type(kPassphrase + "\n");
  EXPECT_EQ(session.wait_end(), 0) << session.screen();
  EXPECT_NE(session.screen().find("remote-session-of-" + sshd_->user(), asked), std::string::npos)
      << session.screen();
  EXPECT_EQ(session.screen().find("tdw:"), std::string::npos) << session.screen();
  const std::string log = sshd_log_with("Accepted publickey for " + sshd_->user());
  EXPECT_NE(log.find("Accepted publickey for " + sshd_->user()), std::string::npos) << log;
  EXPECT_EQ(engine_.broker.pending_for_test(), 1u) << "the token is unused";
}

using KeyWithPassphraseWithoutTerminal = KeysOnly<test::SshToLoopbackWithoutTerminal>;

TEST_F(KeyWithPassphraseWithoutTerminal, SshGoesOnWithoutTheKey) {
  const std::string script = key_launch_script();
  ASSERT_FALSE(script.empty());
  const test::ProgramRun run = run_without_terminal(script);
  EXPECT_EQ(run.status, 255) << run.out;
  const std::size_t said = run.out.find(
      "tdw: ssh fragt nach der Passphrase eines Schlüssels, und ohne Terminal kann tdw\n"
      "     diese Frage nicht stellen. ssh lässt den Schlüssel aus und versucht die\n"
      "     nächste Art der Anmeldung.\n");
  ASSERT_NE(said, std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Permission denied (publickey).", said), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("ssh wurde mit Status 255 beendet.", said), std::string::npos) << run.out;
  EXPECT_EQ(sshd_->log().find("Accepted publickey"), std::string::npos) << sshd_->log();
  EXPECT_EQ(engine_.broker.pending_for_test(), 1u) << "the token is unused";
}

} // namespace
} // namespace tdw::helper::key_passphrase
