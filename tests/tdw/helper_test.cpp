// The built helper program as ssh runs it: one argument (ssh's question) and
// the broker's coordinates in the environment, against the real broker,
// under a stand-in for the launch's ssh (askpass_callers.h); and run in
// every other way.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "askpass/askpass.h"
#include "askpass_callers.h"
#include "support/build_paths.h"
#include "support/program_run.h"
#include "support/scratch_dir.h"

namespace tdw::helper {
namespace {

namespace fs = std::filesystem;

// Without a terminal to ask in, tdw ends the ssh that asked (ssh ends with
// 143) rather than let it send an empty answer.
const std::string kRefused =
    "tdw: Das Einmal-Token für das gespeicherte Passwort gilt nicht (mehr): nach 5\n"
    "     Minuten abgelaufen, von einem anderen ssh verwendet oder unbekannt, und\n"
    "     ohne Terminal kann tdw nicht nach dem Passwort fragen; ssh wird beendet,\n"
    "     damit es kein leeres Passwort sendet.\n";
const std::string kServersQuestion =
    "tdw: Der Server stellt eine andere Frage als die nach dem Passwort (etwa nach\n"
    "     einem Einmal-Code), und ohne Terminal kann tdw diese Frage nicht stellen;\n"
    "     ssh wird beendet, damit es keine leere Antwort sendet.\n";
constexpr int kSshEnded = 128 + SIGTERM;
// ssh's own questions about a key: unanswered, ssh leaves the key out.
const std::string kPassphraseNeedsTerminal =
    "tdw: ssh fragt nach der Passphrase eines Schlüssels, und ohne Terminal kann tdw\n"
    "     diese Frage nicht stellen. ssh lässt den Schlüssel aus und versucht die\n"
    "     nächste Art der Anmeldung.\n";
const std::string kPinNeedsTerminal =
    "tdw: ssh fragt nach der PIN eines Schlüssels, und ohne Terminal kann tdw diese\n"
    "     Frage nicht stellen. ssh lässt den Schlüssel aus und versucht die nächste\n"
    "     Art der Anmeldung.\n";
const std::string kConfirmationNeedsTerminal =
    "tdw: ssh bittet um eine Bestätigung, und ohne Terminal kann tdw diese Frage\n"
    "     nicht stellen. ssh nimmt das als Nein.\n";
// A host key is the user's to trust, and there is no terminal to ask in.
const std::string kHostKeyNeedsTerminal =
    "tdw: ssh fragt, ob es dem Host-Key des Servers vertrauen soll, und ohne\n"
    "     Terminal kann tdw diese Frage nicht stellen. Weiter: in Tidewell unter\n"
    "     „Verbindungen“ „Neue Host-Keys automatisch akzeptieren“ einschalten oder\n"
    "     einmal aus einem Terminal verbinden.\n";
// Only the device's ssh gets the setting; a jump host's key must be known.
const std::string kJumpHostsKeyNeedsTerminal =
    "tdw: Die Frage, ob ssh dem Host-Key seines Servers vertrauen soll, kommt nicht\n"
    "     nachweislich von dem ssh, das Tidewell zum Gerät startet (sie kann etwa\n"
    "     von ssh zu einem Jump-Host kommen), und ohne Terminal kann tdw diese Frage\n"
    "     nicht stellen. Weiter: den Host-Key dieses Servers zuerst bekannt machen:\n"
    "     sich einmal aus einem Terminal mit ihm verbinden oder den Key in der\n"
    "     eigenen ssh-Konfiguration (~/.ssh/known_hosts) eintragen; „Neue Host-Keys\n"
    "     automatisch akzeptieren“ in Tidewell gilt nur für ssh zum Gerät.\n";
// Asked after the login: the session goes on without them.
const std::string kUpdatedHostKeys =
    "tdw: ssh fragt, ob es neue Host-Keys des Servers speichern soll, und ohne\n"
    "     Terminal kann tdw diese Frage nicht stellen. Die neuen Keys werden nicht\n"
    "     gespeichert; die Sitzung geht weiter.\n";
const std::string kPasswordPrompt = "tdwuser@127.0.0.1's password: ";

using Finished = test::ProgramRun;

// Binds a Unix socket at the path and closes it again: the file stays.
bool leave_dead_socket(const fs::path& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return bound;
}

class HelperProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::access(kSetsid, X_OK) != 0) GTEST_SKIP() << kSetsid << " not installed";
    ASSERT_FALSE(broker_.start(dir_.path()));
  }

  static constexpr const char* kSetsid = "/usr/bin/setsid";

  std::string socket() const { return broker_.socket_path()->string(); }
  std::vector<std::string> broker_env(const std::string& token) const {
    return {"TDW_ASKPASS_SOCKET=" + socket(), "TDW_ASKPASS_TOKEN=" + token};
  }

  // Runs the helper with these arguments and, besides the sanitizers' own
  // settings, exactly these environment variables, in a session of its own:
  // without a controlling terminal, as from a desktop's launcher, so that
  // tdw never asks in the terminal the tests were started from.
  Finished run(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    std::vector<std::string> words{test::helper_program()};
    words.insert(words.end(), args.begin(), args.end());
    return test::run_program(kSetsid, words, env, dir_.path());
  }

  // Runs the helper as ssh runs it: under the launch's ssh, the stand-in,
  // which this test starts as the launch script would, with the launch's
  // name in the environment as well. The stand-in ends as tdw ended, or
  // with 143 where tdw ends it; `jump_host` puts a jump host's ssh, which
  // the launch's starts, in between.
  Finished ask(const std::string& question, std::vector<std::string> env, bool jump_host = false) {
    const std::string ssh = test::stand_in_named(dir_ / "bin").string();
    std::vector<std::string> words{ssh, "--run"};
    if (jump_host) words.insert(words.end(), {ssh, "--run"});
    words.insert(words.end(), {test::helper_program(), question});
    env.push_back(test::this_test_as_launch());
    return test::run_program(kSetsid, words, env, dir_.path());
  }

  test::ScratchDir dir_;
  askpass::Askpass broker_;
};

TEST_F(HelperProgram, PasswordQuestionsGetThePasswordOnce) {
  const std::string password = "pä ss 'w\"$ört";
  // ssh's question in password authentication, and a server's wordings of
  // it in keyboard-interactive login.
  for (const std::string& prompt :
       {kPasswordPrompt, std::string("(tdwuser@127.0.0.1) Password: "), std::string("(tdwuser@127.0.0.1) passwort:"),
        std::string("(tdwuser@127.0.0.1) Willkommen.\nKennwort für tdwuser@EXAMPLE.ORG: ")}) {
    SCOPED_TRACE(prompt);
    const std::string token = broker_.register_password(password);
    const Finished first = ask(prompt, broker_env(token));
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(first.out, password + "\n");
    EXPECT_EQ(first.err, "");

    const Finished again = ask(prompt, broker_env(token));
    EXPECT_EQ(again.status, kSshEnded);
    EXPECT_EQ(again.out, "");
    EXPECT_EQ(again.err, kRefused);
  }
  const Finished unknown = ask(kPasswordPrompt, broker_env("0123456789abcdef0123456789abcdef"));
  EXPECT_EQ(unknown.status, kSshEnded);
  EXPECT_EQ(unknown.err, kRefused);
}

// Every question but the server's for the password leaves the token for
// it. ssh's own are known by ssh's wording; a server's question comes as
// "(user@host) …", and whatever it says, it is never taken for one of
// ssh's. Without a terminal none of them can be asked; only the server's
// end ssh. A jump host's new host key gets a line of its own: the launch's
// host-key setting does not reach the jump host's ssh.
TEST_F(HelperProgram, QuestionsOtherThanThePasswordKeepTheToken) {
  const std::string token = broker_.register_password("secret");
  const struct {
    std::string prompt;
    std::string hint; // SSH_ASKPASS_PROMPT
    std::string said;
    int status = 5;
    bool jump_host = false;
  } cases[] = {
      // ssh's own.
      {"The authenticity of host '[127.0.0.1]:2222' can't be established.\nED25519 key fingerprint is "
       "SHA256:abc.\nAre you sure you want to continue connecting (yes/no/[fingerprint])? ",
       "", kHostKeyNeedsTerminal},
      {"Please type 'yes', 'no' or the fingerprint: ", "", kHostKeyNeedsTerminal},
      {"Warning: the ECDSA host key for 'nas' differs from the key for the IP address '100.64.0.7'\nOffending key "
       "for IP in /root/.ssh/known_hosts:3\nAre you sure you want to continue connecting (yes/no)? ",
       "", kHostKeyNeedsTerminal},
      {"Accept updated hostkeys? (yes/no): ", "", kUpdatedHostKeys},
      {"Enter passphrase for key '/root/.ssh/id_ed25519': ", "", kPassphraseNeedsTerminal},
      {"Enter PIN for ECDSA-SK key /root/.ssh/id_ecdsa_sk: ", "", kPinNeedsTerminal},
      {"Allow shared connection to 127.0.0.1? ", "confirm", kConfirmationNeedsTerminal},
      // ssh's notice asks nothing: it is shown, on standard error without a terminal.
      {"Confirm user presence for key ECDSA-SK SHA256:abc", "none",
       "Confirm user presence for key ECDSA-SK SHA256:abc\n", 0},
      // The server's, in ssh's words of a password change.
      {"Enter tdwuser@127.0.0.1's old password: ", "", kServersQuestion, kSshEnded},
      {"Retype tdwuser@127.0.0.1's new password: ", "", kServersQuestion, kSshEnded},
      // The server's own, whatever it writes.
      {"(tdwuser@127.0.0.1) Verification code: ", "", kServersQuestion, kSshEnded},
      {"(tdwuser@127.0.0.1) Enter PIN: ", "", kServersQuestion, kSshEnded},
      {"(tdwuser@127.0.0.1) Enter passphrase for key '/root/.ssh/id_ed25519': ", "", kServersQuestion, kSshEnded},
      {"(tdwuser@127.0.0.1) Are you sure you want to continue connecting (yes/no)? ", "", kServersQuestion, kSshEnded},
      {"(tdwuser@127.0.0.1) One-time password (OATH) for `tdwuser': ", "", kServersQuestion, kSshEnded},
      {"(tdwuser@127.0.0.1) Current password: ", "", kServersQuestion, kSshEnded},
      // Only the question, the last line, counts.
      {"(tdwuser@127.0.0.1) Password:\nVerification code: ", "", kServersQuestion, kSshEnded},
      // Neither ssh's wording nor the server's mark: asked, never given the password.
      {"Password: ", "", kServersQuestion, kSshEnded},
      // A jump host's ssh, which the launch's host-key setting does not reach.
      {"Are you sure you want to continue connecting (yes/no/[fingerprint])? ", "", kJumpHostsKeyNeedsTerminal,
       5, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.prompt);
    auto env = broker_env(token);
    if (!c.hint.empty()) env.push_back("SSH_ASKPASS_PROMPT=" + c.hint);
    const Finished r = ask(c.prompt, env, c.jump_host);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.said);
  }
  // The password question that follows still gets the password.
  const Finished answer = ask(kPasswordPrompt, broker_env(token));
  EXPECT_EQ(answer.status, 0);
  EXPECT_EQ(answer.out, "secret\n");
}

TEST_F(HelperProgram, BrokerThatIsGone) {
  // A socket file that nobody listens on any more, as after a crash.
  const fs::path dead = dir_ / "dead.sock";
  ASSERT_TRUE(leave_dead_socket(dead));
  const struct {
    std::string socket;
    std::string said;
  } cases[] = {
      {(dir_ / "missing.sock").string(),
       "tdw: Passwortvermittlung von Tidewell nicht erreichbar: Socket fehlt, und ohne\n"
       "     Terminal kann tdw nicht nach dem Passwort fragen; ssh wird beendet, damit\n"
       "     es kein leeres Passwort sendet.\n"},
      {dead.string(),
       "tdw: Passwortvermittlung von Tidewell nicht erreichbar: niemand nimmt am Socket\n"
       "     an, und ohne Terminal kann tdw nicht nach dem Passwort fragen; ssh wird\n"
       "     beendet, damit es kein leeres Passwort sendet.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.socket);
    const Finished r = ask(kPasswordPrompt, {"TDW_ASKPASS_SOCKET=" + c.socket, "TDW_ASKPASS_TOKEN=abc"});
    EXPECT_EQ(r.status, kSshEnded);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.said);
  }
}

TEST_F(HelperProgram, IncompleteBrokerEnvironment) {
  const struct {
    std::vector<std::string> env;
    std::string variable;
  } cases[] = {
      {{"TDW_ASKPASS_TOKEN=abc"}, "TDW_ASKPASS_SOCKET"},
      {{"TDW_ASKPASS_SOCKET=" + socket()}, "TDW_ASKPASS_TOKEN"},
      {{"TDW_ASKPASS_SOCKET=", "TDW_ASKPASS_TOKEN=abc"}, "TDW_ASKPASS_SOCKET"},
      {{"TDW_ASKPASS_SOCKET=" + socket(), "TDW_ASKPASS_TOKEN="}, "TDW_ASKPASS_TOKEN"},
      {{"TDW_ASKPASS_SOCKET=" + socket(), "TDW_ASKPASS_TOKEN=abc\nGET other"}, "TDW_ASKPASS_TOKEN"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variable);
    const Finished r = run({kPasswordPrompt}, c.env);
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "tdw: Umgebungsvariable " + c.variable + " fehlt oder ist ungültig.\n");
  }
}

// Every other call is a command of the user: the usage on standard output,
// or misuse, which names what is wrong and then shows the usage on standard
// error. None of them is taken for ssh's question, not even with the
// broker's variables in the environment.
TEST_F(HelperProgram, AnyOtherUseIsACommandAndLeavesTheToken) {
  const std::string token = broker_.register_password("secret");
  const Finished help = run({"help"}, {});
  ASSERT_EQ(help.status, 0);
  for (const char* command : {"tdw ssh NAME", "tdw vnc NAME", "tdw rdp NAME", "tdw web NAME", "tdw sftp NAME",
                              "tdw list", "tdw help"}) {
    EXPECT_NE(help.out.find(command), std::string::npos) << command;
  }
  EXPECT_EQ(help.err, "");

  const struct {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::string misuse; // empty: the usage on standard output
  } cases[] = {
      {"no arguments", {}, {}, ""},
      {"help as an option", {"--help"}, {}, ""},
      {"an option with the broker's environment", {"--help"}, broker_env(token), ""},
      {"an unknown command", {"lsit"}, {}, "Unbekannter Befehl „lsit“."},
      {"a desktop's own askpass in the environment", {"lsit"}, {"SSH_ASKPASS=/usr/bin/ssh-askpass"},
       "Unbekannter Befehl „lsit“."},
      {"an action without a name", {"ssh"}, {}, "Es fehlt der Name des Geräts."},
      {"an action with an empty name", {"vnc", ""}, {}, "Es fehlt der Name des Geräts."},
      {"an action with two names", {"ssh", "lane-1", "lane-2"}, {}, "Überzählige Angabe „lane-2“."},
      {"a word after list", {"list", "alle"}, {}, "Überzählige Angabe „alle“."},
      {"a word after help", {"help", "ssh"}, {}, "Überzählige Angabe „ssh“."},
      {"an action in capitals", {"SSH", "lane-1"}, {}, "Unbekannter Befehl „SSH“."},
      {"several words with the broker's environment", {"lsit", "lane-1"}, broker_env(token),
       "Unbekannter Befehl „lsit“."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Finished r = run(c.args, c.env);
    if (c.misuse.empty()) {
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.out, help.out);
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(r.err, "tdw: " + c.misuse + "\n" + help.out);
      EXPECT_EQ(r.out, "");
    }
  }
  // None of them used the token.
  EXPECT_EQ(ask(kPasswordPrompt, broker_env(token)).out, "secret\n");
}

} // namespace
} // namespace tdw::helper
