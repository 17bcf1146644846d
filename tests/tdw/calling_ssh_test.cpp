// What tdw does to the ssh that runs it when it has no answer to give, with
// a stand-in for ssh that notes what tdw had written when the signal came.
// Without a terminal (the broker refuses the token, the server asks for a
// code, or a jump host's ssh asks, and there is no terminal to ask in): an
// ssh is ended, also one whose file was removed while it runs, or that
// holds out against SIGTERM, and tdw's line saying so is out before the
// signal; a caller that is no ssh is left alone. At tdw's own question in
// the terminal: the end of input gets the line and then ends ssh; a signal
// that ends tdw ends ssh first, without a line, but for an ssh that cannot
// be ended, which the line names.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "askpass/askpass.h"
#include "askpass_callers.h"
#include "support/build_paths.h"
#include "support/file_text.h"
#include "support/process_state.h"
#include "support/program_run.h"
#include "support/pty_program.h"
#include "support/scratch_dir.h"

namespace tdw::helper::calling_ssh {
namespace {

namespace fs = std::filesystem;

// Whether the process has ended (a zombie's files are closed too), waiting
// 10 seconds at most: tdw outlives the caller it ends.
bool has_ended(pid_t pid) {
  for (int i = 0; i < 200; ++i) {
    const char state = test::process_state(pid);
    if (state == '\0' || state == 'Z' || state == 'X') return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// The process id in the stand-in's first line, "tdw N"; 0 when it is not there.
pid_t tdw_of(const std::string& report) {
  const std::size_t first_line = report.find('\n');
  if (!report.starts_with("tdw ") || first_line == std::string::npos) return 0;
  return static_cast<pid_t>(std::stoi(report.substr(4, first_line - 4)));
}

const std::string kPasswordPrompt = "tdwuser@127.0.0.1's password: ";

class CallingSshTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(broker_.start(dir_ / "config")); }

  // The broker's environment with a token it never gave out; this test
  // process stands in for the launch, so the ssh it starts is the launch's.
  std::vector<std::string> refused_token() const {
    return {"TDW_ASKPASS_SOCKET=" + broker_.socket_path()->string(),
            "TDW_ASKPASS_TOKEN=0123456789abcdef0123456789abcdef", test::this_test_as_launch()};
  }
  // The stand-in as `file` in a folder of its own, `name`.
  fs::path caller(const std::string& name, const std::string& file) const {
    const fs::path folder = dir_ / name;
    fs::create_directories(folder);
    fs::copy_file(test::ssh_stand_in(), folder / file);
    return folder / file;
  }

  test::ScratchDir dir_;
  askpass::Askpass broker_;
};

const std::string kRefused = "tdw: Das Einmal-Token für das gespeicherte Passwort gilt nicht (mehr): nach 5\n"
                             "     Minuten abgelaufen, von einem anderen ssh verwendet oder unbekannt, und\n"
                             "     ohne Terminal kann tdw nicht nach dem Passwort fragen; ";

using CallerWithoutPassword = CallingSshTest;

TEST_F(CallerWithoutPassword, AnSshIsEndedOnlyOnceTdwsLineIsOut) {
  const std::string ended = kRefused + "ssh wird beendet,\n     damit es kein leeres Passwort sendet.\n";
  // Without an answer to the server's code, ssh would send an empty one.
  const std::string code_ended =
      "tdw: Der Server stellt eine andere Frage als die nach dem Passwort (etwa nach\n"
      "     einem Einmal-Code), und ohne Terminal kann tdw diese Frage nicht stellen;\n"
      "     ssh wird beendet, damit es keine leere Antwort sendet.\n";
  // The jump host's ssh asks first; the stored password is the device's.
  const std::string jump_ended =
      "tdw: Diese Frage kommt nicht nachweislich von dem ssh, das Tidewell zum Gerät\n"
      "     startet (sie kann etwa von ssh zu einem Jump-Host kommen); das\n"
      "     gespeicherte Passwort geht nur an ssh zum Gerät, und ohne Terminal kann\n"
      "     tdw nicht nach dem Passwort fragen; ssh wird beendet, damit es kein leeres\n"
      "     Passwort sendet.\n";
  const std::string jump_code_ended =
      "tdw: Diese Frage kommt nicht nachweislich von dem ssh, das Tidewell zum Gerät\n"
      "     startet (sie kann etwa von ssh zu einem Jump-Host kommen); das\n"
      "     gespeicherte Passwort geht nur an ssh zum Gerät, und ohne Terminal kann\n"
      "     tdw diese Frage nicht stellen; ssh wird beendet, damit es keine leere\n"
      "     Antwort sendet.\n";
  // A program that is not ssh is not the launch's ssh, and is left alone.
  const std::string not_ssh =
      "tdw: Diese Frage kommt nicht nachweislich von dem ssh, das Tidewell zum Gerät\n"
      "     startet (sie kann etwa von ssh zu einem Jump-Host kommen); das\n"
      "     gespeicherte Passwort geht nur an ssh zum Gerät, und ohne Terminal kann\n"
      "     tdw nicht nach dem Passwort fragen; ssh kann jetzt ein leeres Passwort\n"
      "     senden.\n";
  const struct {
    const char* name;
    const char* file; // the caller's program file, in a folder of its own
    std::vector<std::string> options;
    std::string prompt;
    std::string noted;
    int status;
    std::string said;
    bool behind_jump_host = false; // started by another ssh, as ProxyJump starts it
  } cases[] = {
      {"an ssh", "ssh", {}, kPasswordPrompt, "SIGTERM; tdw had written: " + ended + "\n", 143, ended},
      // Removed while it runs, as an upgrade replaces ssh.
      {"an ssh whose file is gone", "ssh", {"--remove-self"}, kPasswordPrompt,
       "SIGTERM; tdw had written: " + ended + "\n", 143, ended},
      // Killed once the wait for its end is over.
      {"an ssh that holds out against SIGTERM", "ssh", {"--ignore-term"}, kPasswordPrompt,
       "SIGTERM; tdw had written: " + ended + "\n", 128 + SIGKILL, ended},
      {"another program", "sshpass", {}, kPasswordPrompt, "tdw ended with status 5\n", 0, not_ssh},
      {"an ssh at the server's one-time code", "ssh", {}, "(tdwuser@127.0.0.1) Verification code: ",
       "SIGTERM; tdw had written: " + code_ended + "\n", 143, code_ended},
      // The broker is not asked: its token stays for the device (below).
      {"a jump host's ssh at its password question", "ssh", {}, kPasswordPrompt,
       "SIGTERM; tdw had written: " + jump_ended + "\n", 143, jump_ended, true},
      // Every question of its server is the user's, not only its password.
      {"a jump host's ssh at its one-time code", "ssh", {}, "(tdwuser@127.0.0.1) Verification code: ",
       "SIGTERM; tdw had written: " + jump_code_ended + "\n", 143, jump_code_ended, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path program = caller(c.name, c.file);
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {(program.parent_path() / "tdw-err").string(), test::helper_program(), c.prompt});
    fs::path started = program;
    if (c.behind_jump_host) {
      // The device's ssh, which starts the jump host's.
      started = caller(std::string(c.name) + ", the device's", "ssh");
      args.insert(args.begin(), {"--run", program.string()});
    }
    const std::string token = broker_.register_password("gespeichert");
    std::vector<std::string> env = refused_token();
    if (c.behind_jump_host) env[1] = "TDW_ASKPASS_TOKEN=" + token;
    const test::ProgramRun run = test::run_program(started, args, env, program.parent_path());
    const pid_t tdw = tdw_of(run.out);
    ASSERT_NE(tdw, 0) << run.out << run.err;
    EXPECT_EQ(run.out.substr(run.out.find('\n') + 1), c.noted) << run.err;
    EXPECT_EQ(run.status, c.status) << run.err;
    // All that tdw wrote, once it has ended.
    EXPECT_TRUE(has_ended(tdw));
    EXPECT_EQ(test::file_text(program.parent_path() / "tdw-err"), c.said);
    if (c.behind_jump_host) {
      EXPECT_EQ(broker_.take(token), "gespeichert") << "the token is left for the device";
    }
  }
}

// tdw asks in the terminal, under an ssh; the user gives no answer.
using CallerAtTheTerminal = CallingSshTest;

TEST_F(CallerAtTheTerminal, TheEndOfInputIsSaidFirstASignalEndsSshFirst) {
  const struct {
    const char* name;
    std::vector<std::string> options;
    const char* keys; // typed, or
    int signal;       // sent to tdw
    int status;
    std::string noted;
    std::string said; // on standard error
  } cases[] = {
      {"end of input", {}, "\x04", 0, 143,
       "SIGTERM; tdw had written: tdw: Kein Passwort eingegeben; ssh wird beendet, damit es kein leeres Passwort\n"
       "     sendet.\n\n",
       "tdw: Kein Passwort eingegeben; ssh wird beendet, damit es kein leeres Passwort\n     sendet.\n"},
      {"SIGTERM", {}, "", SIGTERM, 143, "SIGTERM; tdw had written: \n", ""},
      {"SIGHUP", {}, "", SIGHUP, 143, "SIGTERM; tdw had written: \n", ""},
      // An ssh tdw may not signal goes on waiting, and may now send an empty
      // password; tdw says so before the signal ends it.
      {"SIGTERM, and ssh cannot be ended", {"--tdw-cannot-signal"}, "", SIGTERM, 0, "tdw ended by signal 15\n",
       "tdw: ssh konnte nicht beendet werden (Vorgang nicht erlaubt) und kann jetzt ein\n"
       "     leeres Passwort senden.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path program = caller(c.name, "ssh");
    const fs::path report = program.parent_path() / "report";
    std::vector<std::string> argv = {program.string(), "--terminal"};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    argv.insert(argv.end(), {(program.parent_path() / "tdw-err").string(), test::helper_program(), kPasswordPrompt});
    test::PtyProgram session(argv, refused_token(), report);
    ASSERT_TRUE(session.started());
    ASSERT_NE(session.wait_for(kPasswordPrompt), std::string::npos) << session.screen();
    const pid_t tdw = tdw_of(test::file_text(report));
    ASSERT_NE(tdw, 0) << test::file_text(report);
    if (c.signal) ::kill(tdw, c.signal);
    session.type(c.keys);
    EXPECT_EQ(session.wait_end(), c.status) << session.screen();
    const std::string noted = test::file_text(report);
    EXPECT_EQ(noted.substr(noted.find('\n') + 1), c.noted);
    EXPECT_TRUE(has_ended(tdw));
    EXPECT_TRUE(session.echoes());
    EXPECT_EQ(test::file_text(program.parent_path() / "tdw-err"), c.said);
  }
}

} // namespace
} // namespace tdw::helper::calling_ssh
