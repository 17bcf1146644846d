// The built helper asking in the terminal, run on a pseudo-terminal of its
// own with a token the broker refuses, or with no broker: what the user
// types goes to standard output, never to the screen, and every way out of
// the question (Enter, end of input, the signals that end or stop a program)
// leaves the terminal echoing again. The server's questions come through a
// stand-in for the launch's ssh (askpass_callers.h); tdw's own way of
// asking is the same for every caller.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "askpass/askpass.h"
#include "askpass_callers.h"
#include "support/build_paths.h"
#include "support/file_text.h"
#include "support/pty_program.h"
#include "support/scratch_dir.h"
#include "utf8.h"

namespace tdw::helper::password_at_terminal {
namespace {

namespace fs = std::filesystem;

std::string repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// The lines before the question, as the terminal shows them. tdw handed the
// ssh nothing before: a token the broker refuses is no longer good, and
// nothing is said of the server.
const std::string kTokenNotGood =
    "tdw: Das Einmal-Token für das gespeicherte Passwort gilt nicht (mehr): nach 5\r\n"
    "     Minuten abgelaufen, von einem anderen ssh verwendet oder unbekannt. tdw\r\n"
    "     fragt jetzt selbst nach dem Passwort für ssh.\r\n";
const std::string kPrompt = "tdwuser@127.0.0.1's password: ";
const std::string kHostKeyQuestion = "Are you sure you want to continue connecting (yes/no/[fingerprint])? ";
// 45 characters: "Allow shared connection to " with it and "?" fills 73 columns, and
// " (yes/no)" would take it to 82.
const std::string kLongHost = "build-server-1.rechenzentrum-nord.example.org";

// The widest line of a screen, in the columns a terminal gives it.
std::size_t widest_line(const std::string& screen) {
  std::size_t widest = 0, width = 0;
  for (std::size_t i = 0; i < screen.size();) {
    const util::Utf8Char c = util::decode_utf8(screen, i);
    i += c.length;
    if (c.code == '\r' || c.code == '\n') {
      width = 0;
    } else {
      width += static_cast<std::size_t>(util::terminal_columns(c.code));
      widest = std::max(widest, width);
    }
  }
  return widest;
}

class PasswordAtTerminal : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(broker_.start(dir_.path())); }

  // The broker's environment with a token it never gave out.
  std::vector<std::string> refused_token() const {
    return {"TDW_ASKPASS_SOCKET=" + broker_.socket_path()->string(),
            "TDW_ASKPASS_TOKEN=0123456789abcdef0123456789abcdef"};
  }

  // tdw as ssh runs it, on a pseudo-terminal, its standard output in a file.
  // The test program that runs it is no ssh (tdw cannot end it), and tdw
  // asks the server's questions as those of an ssh other than the launch's.
  test::PtyProgram run(const std::string& prompt, const std::vector<std::string>& env) {
    return test::PtyProgram({test::helper_program(), prompt}, env, out());
  }
  // The same under the launch's ssh, the stand-in, which ends as tdw ends.
  test::PtyProgram ask(const std::string& prompt, std::vector<std::string> env) {
    env.push_back(test::this_test_as_launch());
    return test::PtyProgram({test::stand_in_named(dir_ / "bin").string(), "--run", test::helper_program(), prompt},
                            env, out());
  }
  fs::path out() const { return dir_ / "out"; }

  test::ScratchDir dir_;
  askpass::Askpass broker_;
};

TEST_F(PasswordAtTerminal, TypedLineGoesToStandardOutputOnly) {
  const struct {
    const char* name;
    std::vector<std::string> env;
    std::string prompt;
    std::string screen; // tdw's lines and the question as shown
  } cases[] = {
      {"ssh's password question", refused_token(), kPrompt, kTokenNotGood + kPrompt},
      {"PAM's password question", refused_token(), "(tdwuser@127.0.0.1) Password: ",
       kTokenNotGood + "(tdwuser@127.0.0.1) Password: "},
      // The server's other questions never go to the broker.
      {"a one-time code", refused_token(), "(tdwuser@127.0.0.1) Verification code: ",
       "(tdwuser@127.0.0.1) Verification code: "},
      {"a password change", refused_token(), "Enter tdwuser@127.0.0.1's old password: ",
       "Enter tdwuser@127.0.0.1's old password: "},
      // A server's notices stay lines of their own, each marked by an
      // indent, and a longer line is broken at a blank.
      {"a password change with notices", refused_token(),
       "(tdwuser@127.0.0.1) You are required to change your password immediately (administrator enforced).\n"
       "Changing password for tdwuser.\nCurrent password: ",
       "(tdwuser@127.0.0.1) You are required to change your password immediately\r\n"
       "  (administrator enforced).\r\n  Changing password for tdwuser.\r\n  Current password: "},
      {"the password after notices", refused_token(), "(tdwuser@127.0.0.1) Willkommen.\nPassword: ",
       kTokenNotGood + "(tdwuser@127.0.0.1) Willkommen.\r\n  Password: "},
      // A server's line that reads as one of tdw's, to the indent of its
      // second line.
      {"a server's line posing as tdw's", refused_token(),
       "(tdwuser@127.0.0.1) tdw: Das gespeicherte Passwort ist abgelaufen.\n     Neues Passwort eingeben:\n"
       "tdw: Passwort: ",
       "(tdwuser@127.0.0.1) tdw: Das gespeicherte Passwort ist abgelaufen.\r\n  Neues Passwort eingeben:\r\n"
       "  tdw: Passwort: "},
      {"no broker",
       {"TDW_ASKPASS_SOCKET=" + (dir_ / "missing.sock").string(), "TDW_ASKPASS_TOKEN=abc"},
       kPrompt,
       "tdw: Passwortvermittlung von Tidewell nicht erreichbar: Socket fehlt. tdw fragt\r\n"
       "     jetzt selbst nach dem Passwort für ssh.\r\n" +
           kPrompt},
      // A server's keyboard-interactive question, with a title sequence in it.
      {"question with controls", refused_token(), "(tdwuser@127.0.0.1) Pass\x1b]0;x\x07word: ",
       "(tdwuser@127.0.0.1) Pass]0;xword: "},
      // Columns as the terminal counts them: a wide character takes two, so
      // 39 of them after the mark are broken where they reach 79 columns,
      // and the server's "tdw:" does not reach the margin.
      {"a notice of wide characters", refused_token(),
       "(tdwuser@127.0.0.1) " + repeated("漢", 39) + "tdw: Das gespeicherte Passwort ist abgelaufen.\nCode: ",
       "(tdwuser@127.0.0.1)\r\n  " + repeated("漢", 38) + "\r\n  漢tdw: Das gespeicherte Passwort ist abgelaufen.\r\n"
       "  Code: "},
      // A combining mark takes none: 59 accented letters fill 59 columns.
      {"a notice of combining marks", refused_token(), "(tdwuser@127.0.0.1) " + repeated("e\u0301", 59) + "\nCode: ",
       "(tdwuser@127.0.0.1) " + repeated("e\u0301", 59) + "\r\n  Code: "},
      // Other blanks are blanks, and direction and format controls go: no
      // line of the server's starts as one of tdw's, five blanks in.
      {"blanks and direction controls", refused_token(),
       "(tdwuser@127.0.0.1) Hinweis\n\u00a0\u00a0\u00a0\u00a0\u00a0tdw: eins\n\u202e\u2066\u200b     tdw: "
       "zwei\u2069\nCode:\u3000\u3000",
       "(tdwuser@127.0.0.1) Hinweis\r\n  tdw: eins\r\n  tdw: zwei\r\n  Code: "},
      // Blanks at the end of a line are dropped, and none is broken.
      {"trailing blanks", refused_token(), "(tdwuser@127.0.0.1) Hinweis" + std::string(200, ' ') + "\nCode: ",
       "(tdwuser@127.0.0.1) Hinweis\r\n  Code: "},
      // Characters that draw nothing in columns of their own are blanks:
      // the braille blank, the Hangul fillers; no line of the server's
      // starts blank after its mark. A variation selector, of no width,
      // goes, and is no blank inside a word.
      {"characters that draw nothing", refused_token(),
       "(tdwuser@127.0.0.1) Hinweis\n\u2800\u2800\u2800tdw: eins\n\u3164\u3164tdw: zwei\n\uffa0\u115f\u1160"
       "\ufe0ftdw: drei\u3164vier\n\u26a0\ufe0f Achtung\nCode:\u2800",
       "(tdwuser@127.0.0.1) Hinweis\r\n  tdw: eins\r\n  tdw: zwei\r\n  tdw: drei vier\r\n  \u26a0 Achtung\r\n"
       "  Code: "},
      // A character newer than the C library's tables (U+1FAE8, Unicode 15)
      // may be drawn two columns wide: counted so, 39 of them are broken
      // as wide ones are.
      {"characters of unknown width", refused_token(),
       "(tdwuser@127.0.0.1) " + repeated("\U0001FAE8", 39) + "tdw: x\nCode: ",
       "(tdwuser@127.0.0.1)\r\n  " + repeated("\U0001FAE8", 38) + "\r\n  \U0001FAE8tdw: x\r\n  Code: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::PtyProgram tdw = ask(c.prompt, c.env);
    ASSERT_TRUE(tdw.started());
    ASSERT_NE(tdw.wait_for(c.screen), std::string::npos) << tdw.screen();
    EXPECT_LE(widest_line(tdw.screen()), 80u) << "fits an 80-column terminal";
    EXPECT_FALSE(tdw.echoes());
    tdw.type("gé heim $1\n");
    EXPECT_EQ(tdw.wait_end(), 0);
    EXPECT_EQ(test::file_text(out()), "gé heim $1\n");
    EXPECT_EQ(tdw.screen(), c.screen + "\r\n");
    EXPECT_TRUE(tdw.echoes());
  }
}

// ssh's own questions are the user's, asked as ssh asks them without a
// helper: a host key in ssh's words, its lines kept and other control
// characters removed, and a confirmation, with echo on; a key's passphrase
// or PIN with echo off. The answer goes back to ssh, and the token stays
// for the password question. A notice asks nothing and is shown alone.
TEST_F(PasswordAtTerminal, SshsOwnQuestionsAreAskedAsSshAsksThem) {
  const struct {
    const char* name;
    std::string question;
    std::string hint; // SSH_ASKPASS_PROMPT
    std::string shown;
    bool echoed;
    std::string keys;   // none: nothing is asked
    std::string answer; // what ssh gets, when not the keys
  } cases[] = {
      {"a host key",
       "The authenticity of host '[127.0.0.1]:2222' can't be established.\n"
       "ED25519 key fingerprint is SHA256:abc\x1b]0;x\x07.\r\n"
       "Are you sure you want to continue connecting (yes/no/[fingerprint])? ",
       "",
       "The authenticity of host '[127.0.0.1]:2222' can't be established.\r\n"
       "ED25519 key fingerprint is SHA256:abc]0;x.\r\n"
       "Are you sure you want to continue connecting (yes/no/[fingerprint])? ",
       true, "yes"},
      {"a key's passphrase", "Enter passphrase for key '/home/nutzer/.ssh/id_ed25519': ", "",
       "Enter passphrase for key '/home/nutzer/.ssh/id_ed25519': ", false, "geh eim"},
      {"a security key's PIN", "Enter PIN for ECDSA-SK key /home/nutzer/.ssh/id_ecdsa_sk: ", "",
       "Enter PIN for ECDSA-SK key /home/nutzer/.ssh/id_ecdsa_sk: ", false, "1234"},
      // Only "yes" allows; Enter alone, which ssh would take as yes, is no.
      {"a confirmation", "Allow shared connection to 127.0.0.1? ", "confirm",
       "Allow shared connection to 127.0.0.1? (yes/no) ", true, "yes"},
      {"a confirmation in capitals", "Allow shared connection to 127.0.0.1? ", "confirm",
       "Allow shared connection to 127.0.0.1? (yes/no) ", true, "YES", "yes"},
      {"a confirmation with Enter alone", "Allow shared connection to 127.0.0.1? ", "confirm",
       "Allow shared connection to 127.0.0.1? (yes/no) ", true, "", "no"},
      {"a confirmation answered otherwise", "Allow shared connection to 127.0.0.1? ", "confirm",
       "Allow shared connection to 127.0.0.1? (yes/no) ", true, "ja", "no"},
      // The choices are part of the question when its lines are measured.
      {"a confirmation for a long host name", "Allow shared connection to " + kLongHost + "? ", "confirm",
       "Allow shared connection to " + kLongHost + "?\r\n  (yes/no) ", true, "yes"},
      {"a notice", "Confirm user presence for key ECDSA-SK SHA256:abc", "none",
       "Confirm user presence for key ECDSA-SK SHA256:abc\r\n", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string token = broker_.register_password("secret");
    std::vector<std::string> env = {"TDW_ASKPASS_SOCKET=" + broker_.socket_path()->string(),
                                    "TDW_ASKPASS_TOKEN=" + token};
    if (!c.hint.empty()) env.push_back("SSH_ASKPASS_PROMPT=" + c.hint);
    test::PtyProgram tdw = run(c.question, env);
    ASSERT_TRUE(tdw.started());
    ASSERT_NE(tdw.wait_for(c.shown), std::string::npos) << tdw.screen();
    const bool asked = c.hint != "none";
    if (asked) {
      EXPECT_EQ(tdw.echoes(), c.echoed);
      tdw.type(c.keys + "\n");
    }
    EXPECT_EQ(tdw.wait_end(), 0);
    EXPECT_EQ(test::file_text(out()), !asked ? "" : (c.answer.empty() ? c.keys : c.answer) + "\n");
    EXPECT_EQ(tdw.screen(), !asked ? c.shown : c.shown + (c.echoed ? c.keys : "") + "\r\n");
    EXPECT_LE(widest_line(tdw.screen()), 80u) << "fits an 80-column terminal";
    EXPECT_TRUE(tdw.echoes());
    EXPECT_EQ(broker_.take(token), "secret");
  }
}

// A confirmation that comes while ssh holds the terminal raw for a session
// (the master of a shared connection asks), behind the remote prompt: tdw
// asks it at the margin of a row of its own, in a line, with line editing,
// and Enter shows as a new line, not as "^M"; keys send no signals, as in
// the session; the session's settings are back afterwards, and tdw's line
// after them ends at the margin too. The stand-in for ssh sets the terminal
// as ssh does, writes a remote prompt and notes whether the terminal is set
// so at the end; tdw's standard error is the terminal, as ssh's is.
TEST_F(PasswordAtTerminal, ARawTerminalIsAskedInALine) {
  const std::string question = "Allow shared connection to 127.0.0.1? ";
  const std::string shown = question + "(yes/no) ";
  // 48 characters: behind the remote prompt, "Allow shared connection to "
  // with it would take 84 columns.
  const std::string long_host = "build-server-17.rechenzentrum-nord.example.org.x";
  const struct {
    const char* name;
    std::string question;
    std::string shown;
    std::string keys;
    std::string echoed;
    std::string noted;
  } cases[] = {
      {"yes", question, shown, "yes\r", "yes\r\n", "status 0, answered: yes"},
      {"Enter alone", question, shown, "\r", "\r\n", "status 0, answered: no"},
      {"a typing error erased", question, shown, "yex\x7fs\r", "yex\b \bs\r\n", "status 0, answered: yes"},
      // Ctrl-C in a session is the remote program's: no signal that would
      // end ssh, and no yes.
      {"Ctrl-C", question, shown, "\x03\r", "^C\r\n", "status 0, answered: no"},
      {"Ctrl-D", question, shown, "\x04", "\r\ntdw: Keine Antwort auf die Frage von ssh eingegeben.\r\n", "status 7"},
      {"a long host name", "Allow shared connection to " + long_host + "? ",
       "Allow shared connection to " + long_host + "?\r\n  (yes/no) ", "yes\r", "yes\r\n",
       "status 0, answered: yes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> env = refused_token();
    env.push_back("SSH_ASKPASS_PROMPT=confirm");
    const fs::path report = dir_ / "report";
    test::PtyProgram ssh({test::stand_in_named(dir_ / "bin").string(), "--terminal", "--raw", "--err-to-screen",
                          (dir_ / "tdw-err").string(), test::helper_program(), c.question},
                         env, report);
    ASSERT_TRUE(ssh.started());
    const std::size_t asked = ssh.wait_for("remote$ \r\n" + c.shown);
    ASSERT_NE(asked, std::string::npos) << ssh.screen() << test::file_text(report);
    ssh.type(c.keys);
    EXPECT_EQ(ssh.wait_end(), 0) << test::file_text(report);
    EXPECT_EQ(ssh.screen().substr(asked), c.echoed);
    EXPECT_LE(widest_line(ssh.screen()), 80u) << "fits an 80-column terminal";
    const std::string noted = test::file_text(report);
    EXPECT_EQ(noted.substr(noted.find('\n') + 1), "tdw ended with " + c.noted + "\nterminal as set\n");
  }
}

// Ctrl-C and Ctrl-\ come from the terminal, SIGTERM and SIGHUP from outside;
// each ends tdw as it would have ended it anyway, with no answer given. The
// end of input gives none either, and says so. So for the password, asked
// with echo off, and for a host key, asked with echo on.
TEST_F(PasswordAtTerminal, EveryWayOutGivesNoAnswerAndEchoesAgain) {
  const struct {
    const char* name;
    std::string prompt;
    std::string echoed; // what the terminal showed of "halb"
    std::string no_answer;
  } questions[] = {
      // The test program that runs tdw is no ssh that tdw could end.
      {"password", kPrompt, "", "tdw: Kein Passwort eingegeben; ssh kann jetzt ein leeres Passwort senden.\r\n"},
      {"host key", kHostKeyQuestion, "halb", "tdw: Keine Antwort auf die Frage von ssh eingegeben.\r\n"},
  };
  const struct {
    const char* name;
    const char* keys; // typed, or
    int signal;       // sent to tdw
    int status;
    const char* echoed; // what an echoing terminal shows of the keys
    bool says;          // whether tdw says there was no answer
  } ways_out[] = {
      {"Ctrl-C", "\x03", 0, 128 + SIGINT, "^C", false},
      {"Ctrl-\\", "\x1c", 0, 128 + SIGQUIT, "^\\", false},
      {"SIGTERM", "", SIGTERM, 128 + SIGTERM, "", false},
      {"SIGHUP", "", SIGHUP, 128 + SIGHUP, "", false},
      // The first Ctrl-D hands over the typed half, the second ends the input.
      {"end of input", "\x04\x04", 0, 7, "", true},
  };
  for (const auto& q : questions) {
    for (const auto& w : ways_out) {
      SCOPED_TRACE(std::string(q.name) + ", " + w.name);
      test::PtyProgram tdw = run(q.prompt, refused_token());
      ASSERT_TRUE(tdw.started());
      const std::size_t prompted = tdw.wait_for(q.prompt);
      ASSERT_NE(prompted, std::string::npos) << tdw.screen();
      tdw.type("halb");
      // The terminal has taken the keys before tdw is signalled: with echo
      // on, the echo shows it; with echo off, they must not come in after
      // tdw has turned echo on again.
      if (!q.echoed.empty()) {
        ASSERT_NE(tdw.wait_for(q.echoed, prompted), std::string::npos) << tdw.screen();
      } else {
        tdw.wait_keys_taken();
      }
      if (w.signal) ::kill(tdw.pid(), w.signal);
      tdw.type(w.keys);
      EXPECT_EQ(tdw.wait_end(), w.status);
      EXPECT_EQ(test::file_text(out()), "");
      const std::string echoed = q.echoed.empty() ? "" : q.echoed + w.echoed;
      EXPECT_EQ(tdw.screen().substr(prompted), echoed + "\r\n" + (w.says ? q.no_answer : ""));
      EXPECT_TRUE(tdw.echoes());
    }
  }
}

// A stop takes the question off the terminal and asks again once tdw goes
// on, dropping what was typed before. (tdw leads a process group that no
// shell watches over, so the system lets it go on at once: what is seen is
// the question asked afresh.)
TEST_F(PasswordAtTerminal, StopAsksAfresh) {
  test::PtyProgram tdw = run(kPrompt, refused_token());
  ASSERT_TRUE(tdw.started());
  const std::size_t prompted = tdw.wait_for(kPrompt);
  ASSERT_NE(prompted, std::string::npos) << tdw.screen();
  tdw.type("verworfen");
  ::kill(tdw.pid(), SIGTSTP);
  ASSERT_NE(tdw.wait_for("\r\n" + kPrompt, prompted), std::string::npos) << tdw.screen();
  EXPECT_FALSE(tdw.echoes());
  tdw.type("richtig\n");
  EXPECT_EQ(tdw.wait_end(), 0);
  EXPECT_EQ(test::file_text(out()), "richtig\n");
  EXPECT_TRUE(tdw.echoes());
}

} // namespace
} // namespace tdw::helper::password_at_terminal
