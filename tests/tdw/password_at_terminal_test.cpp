// The built helper asking in the terminal, run on a pseudo-terminal of its
// own with a token the broker refuses, or with no broker: what the user
// types goes to standard output, never to the screen, and every way out of
// the question (Enter, end of input, the signals that end or stop a program)
// leaves the terminal echoing again.

#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "askpass/askpass.h"
#include "support/build_paths.h"
#include "support/pty_program.h"
#include "support/scratch_dir.h"

namespace tdw::helper::password_at_terminal {
namespace {

namespace fs = std::filesystem;

const std::string kUsedNotice =
    "tdw: Kein gespeichertes Passwort mehr (schon verwendet oder abgelaufen).";
const std::string kPrompt = "tdwuser@127.0.0.1's password: ";

std::string contents(const fs::path& path) {
  std::stringstream text;
  text << std::ifstream(path).rdbuf();
  return text.str();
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
  test::PtyProgram run(const std::string& prompt, const std::vector<std::string>& env) {
    return test::PtyProgram({test::helper_program(), prompt}, env, out());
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
    std::string screen; // the notice line and the prompt as shown
  } cases[] = {
      {"token used", refused_token(), kPrompt, kUsedNotice + "\r\n" + kPrompt},
      {"no broker",
       {"TDW_ASKPASS_SOCKET=" + (dir_ / "missing.sock").string(), "TDW_ASKPASS_TOKEN=abc"},
       kPrompt,
       "tdw: Passwortvermittlung von Tidewell nicht erreichbar: Socket fehlt; ssh fragt im Terminal nach dem "
       "Passwort.\r\n" +
           kPrompt},
      // A server's keyboard-interactive question, with a title sequence in it.
      {"question with controls", refused_token(), "(tdwuser@127.0.0.1) Pass\x1b]0;x\x07word: ",
       kUsedNotice + "\r\n(tdwuser@127.0.0.1) Pass]0;xword: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::PtyProgram tdw = run(c.prompt, c.env);
    ASSERT_TRUE(tdw.started());
    ASSERT_NE(tdw.wait_for(c.screen), std::string::npos) << tdw.screen();
    EXPECT_FALSE(tdw.echoes());
    tdw.type("gé heim $1\n");
    EXPECT_EQ(tdw.wait_end(), 0);
    EXPECT_EQ(contents(out()), "gé heim $1\n");
    EXPECT_EQ(tdw.screen(), c.screen + "\r\n");
    EXPECT_TRUE(tdw.echoes());
  }
}

// Ctrl-C and Ctrl-\ come from the terminal, SIGTERM and SIGHUP from outside;
// each ends tdw as it would have ended it anyway, with no password given.
// The end of input gives none either, and says so.
TEST_F(PasswordAtTerminal, EveryWayOutGivesNoPasswordAndEchoesAgain) {
  const struct {
    const char* name;
    const char* keys; // typed, or
    int signal;       // sent to tdw
    int status;
    std::string said;
  } cases[] = {
      {"Ctrl-C", "\x03", 0, 128 + SIGINT, ""},
      {"Ctrl-\\", "\x1c", 0, 128 + SIGQUIT, ""},
      {"SIGTERM", "", SIGTERM, 128 + SIGTERM, ""},
      {"SIGHUP", "", SIGHUP, 128 + SIGHUP, ""},
      // The first Ctrl-D hands over the typed half, the second ends the input.
      {"end of input", "\x04\x04", 0, 7, "tdw: Kein Passwort eingegeben.\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::PtyProgram tdw = run(kPrompt, refused_token());
    ASSERT_TRUE(tdw.started());
    const std::size_t prompted = tdw.wait_for(kPrompt);
    ASSERT_NE(prompted, std::string::npos) << tdw.screen();
    tdw.type("halb");
    if (c.signal) ::kill(tdw.pid(), c.signal);
    tdw.type(c.keys);
    EXPECT_EQ(tdw.wait_end(), c.status);
    EXPECT_EQ(contents(out()), "");
    EXPECT_EQ(tdw.screen().substr(prompted), "\r\n" + c.said);
    EXPECT_TRUE(tdw.echoes());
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
  EXPECT_EQ(contents(out()), "richtig\n");
  EXPECT_TRUE(tdw.echoes());
}

} // namespace
} // namespace tdw::helper::password_at_terminal
