// tdw hands the stored password only to the ssh that it can show the launch
// runs: the launch script names its own process, and only an ssh whose line
// of parents reaches it with no other ssh on the way gets the password. A
// jump host's ssh, whichever way the device's ssh starts it (directly, as
// ProxyJump does; behind a shell; detached from the tree), never does: its
// questions are the user's, and without a terminal tdw ends it; the device's
// ssh gets the stored password after it. The ssh is the stand-in
// (ssh_stand_in.cpp), run by the launch script that a connect writes, or,
// for the table of callers, by this test process in the launch's place.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "askpass/askpass.h"
#include "askpass_callers.h"
#include "launch/ssh_script.h"
#include "support/build_paths.h"
#include "support/file_text.h"
#include "support/process_state.h"
#include "support/program_run.h"
#include "support/pty_program.h"
#include "support/scratch_dir.h"

namespace tdw::helper::launchs_ssh {
namespace {

namespace fs = std::filesystem;

const std::string kStored = "gespeichert";
const std::string kDevicePrompt = "tdwuser@127.0.0.1's password: ";
const std::string kJumpPrompt = "jumpuser@127.0.0.1's password: ";
const std::string kJumpCode = "(jumpuser@127.0.0.1) Verification code: ";
// The line of a jump host's ssh at its password question, without a terminal.
const std::string kJumpEnded = "tdw: Ein weiteres ssh (etwa zu einem Jump-Host) fragt; das gespeicherte\n"
                               "     Passwort geht nur an ssh zum Gerät, und ohne Terminal kann tdw nicht nach\n"
                               "     dem Passwort fragen; ssh wird beendet, damit es kein leeres Passwort\n"
                               "     sendet.\n";
// Where the launch did not name itself: no caller is shown to be its ssh.
const std::string kLaunchUnnamed = "tdw: Die Umgebungsvariable TDW_ASKPASS_LAUNCH, an der tdw ssh zum Gerät\n"
                                   "     erkennt, fehlt oder ist ungültig; das gespeicherte Passwort geht nur an\n"
                                   "     ssh zum Gerät, und ohne Terminal kann tdw nicht nach dem Passwort fragen;\n"
                                   "     ssh wird beendet, damit es kein leeres Passwort sendet.\n";
const std::string kStoredGiven = "tdw ended with status 0, answered: " + kStored + "\n";

// A process of the test's own, killed and reaped when it goes.
class Started {
 public:
  Started(const fs::path& program, const std::vector<std::string>& args, const fs::path& scratch)
      : pid_(test::start_program(program, args, {}, scratch / "started-out", scratch / "started-err")) {}
  ~Started() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  Started(const Started&) = delete;
  Started& operator=(const Started&) = delete;
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_;
};

class LaunchsSsh : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(broker_.start(dir_ / "config"));
    token_ = broker_.register_password(kStored);
  }

  std::string ssh() { return test::stand_in_named(dir_ / "bin").string(); }
  fs::path err(const std::string& whose) const { return dir_ / (whose + "-tdw-err"); }

  // The launch script that a connect with the stored password writes, the
  // stand-in for ssh and `words` in place of /usr/bin/ssh; ssh's target
  // follows them.
  fs::path launch_script(const std::vector<std::string>& words) const {
    launch::SshLaunch launch;
    launch.askpass = launch::AskpassEnv{test::helper_program(), *broker_.socket_path(), token_};
    launch.title = "SSH – Gerät";
    launch.host = "127.0.0.1";
    launch.user = "tdwuser";
    Settings settings;
    settings.ssh_accept_new_host_keys = false;
    std::string text = launch::ssh_script(settings, launch);
    const std::string program = "\n/usr/bin/ssh ";
    const std::size_t at = text.find(program);
    EXPECT_NE(at, std::string::npos) << text;
    if (at == std::string::npos) return {};
    text.replace(at + 1, program.size() - 1, launch::join_quoted(words) + " ");
    const fs::path script = dir_ / "launch.command";
    std::ofstream(script) << text;
    fs::permissions(script, fs::perms::owner_all);
    return script;
  }

  // The device's ssh: it runs `proxy_command` first (if any), as ssh runs a
  // ProxyCommand, then asks for the device's password.
  std::vector<std::string> device_ssh(const std::string& proxy_command, bool terminal) {
    std::vector<std::string> words{ssh(), "--target-last"};
    if (!proxy_command.empty()) words.insert(words.end(), {"--proxy-command", proxy_command});
    if (terminal) words.push_back("--terminal");
    words.insert(words.end(), {err("device").string(), test::helper_program(), kDevicePrompt});
    return words;
  }
  // The jump host's ssh, asking `question`, as a command line.
  std::string jump_ssh(const std::string& question, bool terminal) {
    std::vector<std::string> words{ssh()};
    if (terminal) words.push_back("--terminal");
    words.insert(words.end(), {err("jump").string(), test::helper_program(), question});
    return launch::join_quoted(words);
  }

  test::ScratchDir dir_;
  askpass::Askpass broker_;
  std::string token_;
};

// Without a terminal: tdw ends the jump host's ssh with its line, and the
// device's ssh, asking after it, gets the stored password.
TEST_F(LaunchsSsh, AJumpHostsSshNeverGetsTheStoredPasswordWhereverItRuns) {
  const struct {
    const char* name;
    std::string (*proxy_command)(const std::string& jump);
  } ways[] = {
      {"as ProxyJump runs it", [](const std::string& jump) { return "exec " + jump; }},
      // Looking at the caller's parent alone finds the shell, not ssh.
      {"behind a shell, without exec", [](const std::string& jump) { return jump + "; exit $?"; }},
      // Handed to init: no ssh above it, nor the launch.
      {"detached by a double fork", [](const std::string& jump) { return "(" + jump + " &)"; }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    token_ = broker_.register_password(kStored);
    const fs::path script = launch_script(device_ssh(way.proxy_command(jump_ssh(kJumpPrompt, false)), false));
    const test::ProgramRun run = test::run_program(script, {}, {"PATH=/usr/bin:/bin"}, dir_.path());
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    // The jump host's report, passed on through the proxy's pipe, then the device's.
    const std::size_t jump_ended = run.out.find("SIGTERM; tdw had written: " + kJumpEnded);
    EXPECT_NE(jump_ended, std::string::npos) << run.out;
    EXPECT_NE(run.out.find(kStoredGiven, jump_ended), std::string::npos) << run.out;
    EXPECT_EQ(test::file_text(err("jump")), kJumpEnded);
    EXPECT_EQ(test::file_text(err("jump").string() + ".answer"), "");
    EXPECT_EQ(test::file_text(err("device")), "");
  }
}

// In a terminal, a detached jump host's ssh still has it: its one-time code
// is asked there, after tdw's line, with echo off, and the answer goes to
// that ssh; the token stays for the device's ssh.
TEST_F(LaunchsSsh, AJumpHostsQuestionsAreAskedInTheTerminal) {
  const fs::path script = launch_script(device_ssh("(" + jump_ssh(kJumpCode, true) + " &)", true));
  test::PtyProgram session({script.string()});
  ASSERT_TRUE(session.started());
  const std::string asked = "tdw: Das gespeicherte Passwort geht nur an ssh zum Gerät; diese Frage eines\r\n"
                            "     weiteren ssh (etwa zu einem Jump-Host) stellt tdw selbst.\r\n" +
                            kJumpCode;
  const std::size_t prompted = session.wait_for(asked);
  ASSERT_NE(prompted, std::string::npos) << session.screen();
  EXPECT_FALSE(session.echoes());
  session.type("123456\n");
  EXPECT_EQ(session.wait_end(), 0) << session.screen();
  const std::string screen = session.screen();
  const std::size_t jump_answered = screen.find("tdw ended with status 0, answered: 123456\r\n", prompted);
  ASSERT_NE(jump_answered, std::string::npos) << screen;
  EXPECT_EQ(screen.substr(prompted, jump_answered - prompted).find("123456"), std::string::npos)
      << "the code is not shown as it is typed: " << screen;
  EXPECT_NE(screen.find("tdw ended with status 0, answered: " + kStored + "\r\n", jump_answered), std::string::npos)
      << screen;
}

// The launch script names itself whatever the user's .zshenv sets: zsh's
// options, the characters it splits words at, aliases of the builtins.
TEST_F(LaunchsSsh, TheScriptNamesItselfWhateverTheUsersZshenvSets) {
  fs::create_directories(dir_ / "zdotdir");
  std::ofstream(dir_ / "zdotdir" / ".zshenv") << "setopt ksh_arrays sh_word_split\nIFS=:\n"
                                                 "alias read='echo gelesen' print='echo gedruckt'\n";
  const fs::path script = launch_script(device_ssh({}, false));
  const test::ProgramRun run =
      test::run_program(script, {}, {"PATH=/usr/bin:/bin", "ZDOTDIR=" + (dir_ / "zdotdir").string()}, dir_.path());
  EXPECT_EQ(run.out.substr(run.out.find('\n') + 1), kStoredGiven) << run.out << run.err;
  EXPECT_EQ(test::file_text(err("device")), "");
}

// The caller is known by its line of parents, with this test process as
// the launch: the ssh it starts gets the stored password, also behind
// programs whose names only look like ssh; no other caller does.
TEST_F(LaunchsSsh, OnlyTheLaunchsSshIsShownToBeIt) {
  // A live process that is not among the callers' parents.
  const Started sleeping("/bin/sleep", {"60"}, dir_.path());
  const pid_t stranger = sleeping.pid();
  ASSERT_GT(stranger, 0);
  const std::string start = test::process_start(::getpid());
  ASSERT_FALSE(start.empty());
  const std::string named = "TDW_ASKPASS_LAUNCH=" + std::to_string(::getpid()) + " ";
  const std::string ended = "SIGTERM; tdw had written: " + kJumpEnded + "\n";
  const struct {
    const char* name;
    std::vector<std::string> between; // programs from the launch down to the caller
    std::string caller;
    std::optional<std::string> launch; // TDW_ASKPASS_LAUNCH
    std::string noted;                 // the caller's report after "tdw N"
  } cases[] = {
      {"the launch's ssh", {}, "ssh", named + start, kStoredGiven},
      // ssh-copy-id runs ssh from its shell; sshd and ssh-agent are no ssh either.
      {"behind programs named like ssh", {"ssh-agent", "sshd", "ssh-copy-id"}, "ssh", named + start, kStoredGiven},
      {"an ssh that another ssh started", {"ssh"}, "ssh", named + start, ended},
      {"a program that is not ssh", {}, "sshpass", named + start, "tdw ended with status 5\n"},
      {"no launch named", {}, "ssh", std::nullopt, "SIGTERM; tdw had written: " + kLaunchUnnamed + "\n"},
      {"a launch named in another form", {}, "ssh", named.substr(0, named.size() - 1),
       "SIGTERM; tdw had written: " + kLaunchUnnamed + "\n"},
      {"a launch that is not among its parents", {}, "ssh",
       "TDW_ASKPASS_LAUNCH=" + std::to_string(stranger) + " " + test::process_start(stranger), ended},
      // As where the launch has ended and its id went to another process.
      {"the launch's id with another start time", {}, "ssh", named + std::to_string(std::stoull(start) + 1), ended},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string token = broker_.register_password(kStored);
    std::vector<std::string> env = {"TDW_ASKPASS_SOCKET=" + broker_.socket_path()->string(),
                                    "TDW_ASKPASS_TOKEN=" + token};
    if (c.launch) env.push_back(*c.launch);
    std::vector<std::string> words;
    for (const std::string& program : c.between) {
      words.insert(words.end(), {test::stand_in_named(dir_ / "bin", program).string(), "--run"});
    }
    words.insert(words.end(), {test::stand_in_named(dir_ / "bin", c.caller).string(), err("caller").string(),
                               test::helper_program(), kDevicePrompt});
    const test::ProgramRun run =
        test::run_program(words.front(), std::vector<std::string>(words.begin() + 1, words.end()), env, dir_.path());
    EXPECT_EQ(run.out.substr(run.out.find('\n') + 1), c.noted) << run.out << run.err;
    if (c.noted != kStoredGiven) {
      EXPECT_EQ(broker_.take(token), kStored) << "the token is left for the device";
    }
  }
}

} // namespace
} // namespace tdw::helper::launchs_ssh
