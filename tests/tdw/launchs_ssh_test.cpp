// tdw hands the stored password only to the ssh that it can show the launch
// runs: the launch script names the process that runs ssh, one that no
// orphan can be handed to, and only an ssh whose line of parents reaches it
// with no other ssh on the way gets the password. A jump host's ssh,
// whichever way the device's ssh starts it (directly, as ProxyJump does;
// behind a shell; detached from the tree, also below a subreaper and in a
// process namespace of the launch's own), never does: its questions are the
// user's, and without a terminal tdw ends it; the device's ssh gets the
// stored password after it. The ssh is the stand-in (ssh_stand_in.cpp), run
// by the launch script that a connect writes, or, for the table of callers,
// by this test process in the launch's place.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
const std::string kJumpEnded = "tdw: Diese Frage kommt nicht nachweislich von dem ssh, das Tidewell zum Gerät\n"
                               "     startet (sie kann etwa von ssh zu einem Jump-Host kommen); das\n"
                               "     gespeicherte Passwort geht nur an ssh zum Gerät, und ohne Terminal kann\n"
                               "     tdw nicht nach dem Passwort fragen; ssh wird beendet, damit es kein leeres\n"
                               "     Passwort sendet.\n";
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
    const std::string program = "/usr/bin/ssh ";
    const std::size_t at = text.find(program);
    EXPECT_NE(at, std::string::npos) << text;
    if (at == std::string::npos) return {};
    text.replace(at, program.size(), launch::join_quoted(words) + " ");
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

  // The launch script run without a terminal as a terminal's command runs
  // it: `before` first (a program that runs it in turn), PATH at the
  // system's folders.
  test::ProgramRun run_launch(const fs::path& script, const std::vector<std::string>& before = {}) {
    std::vector<std::string> words = before;
    words.push_back(script.string());
    return test::run_program(words.front(), std::vector<std::string>(words.begin() + 1, words.end()),
                             {"PATH=/usr/bin:/bin"}, dir_.path());
  }

  // What a launch shows when its device's ssh ran a jump host's ssh
  // without a terminal: tdw ended the jump host's ssh with its line, passed
  // on through the proxy's pipe, and gave it nothing; then the device's ssh
  // got the stored password.
  void expect_only_the_device_got_it(const test::ProgramRun& run) {
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    const std::size_t jump_ended = run.out.find("SIGTERM; tdw had written: " + kJumpEnded);
    EXPECT_NE(jump_ended, std::string::npos) << run.out;
    EXPECT_NE(run.out.find(kStoredGiven, jump_ended), std::string::npos) << run.out;
    EXPECT_EQ(test::file_text(err("jump")), kJumpEnded);
    EXPECT_EQ(test::file_text(err("jump").string() + ".answer"), "");
    EXPECT_EQ(test::file_text(err("device")), "");
  }

  // A program that marks itself a child subreaper and runs what follows in
  // its own process, as a terminal's command may run the launch script.
  std::vector<std::string> subreaper() { return {test::stand_in_named(dir_ / "bin").string(), "--subreaper"}; }

  test::ScratchDir dir_;
  askpass::Askpass broker_;
  std::string token_;
};

// Without a terminal: tdw ends the jump host's ssh with its line, and the
// device's ssh, asking after it, gets the stored password. An ssh that
// leaves the tree is handed to a subreaper above the device's ssh where
// there is one, the launch script itself when the terminal's command marked
// itself one and ran the script: never to the process that the launch names.
TEST_F(LaunchsSsh, AJumpHostsSshNeverGetsTheStoredPasswordWhereverItRuns) {
  const struct {
    const char* name;
    std::string (*proxy_command)(const std::string& jump);
    bool below_subreaper;
  } ways[] = {
      {"as ProxyJump runs it", [](const std::string& jump) { return "exec " + jump; }, false},
      // Looking at the caller's parent alone finds the shell, not ssh.
      {"behind a shell, without exec", [](const std::string& jump) { return jump + "; exit $?"; }, false},
      // Handed to a process above the launch (init, a subreaper), the launch
      // script itself where it is a subreaper: no ssh above it, nor the
      // process that the launch names.
      {"detached by a double fork", [](const std::string& jump) { return "(" + jump + " &)"; }, false},
      {"detached by a double fork, below a subreaper", [](const std::string& jump) { return "(" + jump + " &)"; },
       true},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    token_ = broker_.register_password(kStored);
    const fs::path script = launch_script(device_ssh(way.proxy_command(jump_ssh(kJumpPrompt, false)), false));
    expect_only_the_device_got_it(run_launch(script, way.below_subreaper ? subreaper() : std::vector<std::string>{}));
  }
}

// A terminal's command may start the launch script as the first process of
// a process namespace of its own, to which the orphans of the namespace go:
// the device's ssh gets the stored password there, a jump host's ssh that
// leaves the tree does not.
TEST_F(LaunchsSsh, AtTheStartOfAProcessNamespaceOnlyTheDevicesSshGetsIt) {
  const std::vector<std::string> unshare = {"/usr/bin/unshare", "--pid", "--fork", "--mount-proc"};
  if (const test::ProgramRun tried = run_launch("/bin/true", unshare); tried.status != 0) {
    GTEST_SKIP() << "no process namespace of its own for a program here: " << tried.err;
  }
  const fs::path script = launch_script(device_ssh("(" + jump_ssh(kJumpPrompt, false) + " &)", false));
  expect_only_the_device_got_it(run_launch(script, unshare));
}

// In a terminal, a detached jump host's ssh still has it: its one-time code
// is asked there, after tdw's line, with echo off, and the answer goes to
// that ssh; the token stays for the device's ssh.
TEST_F(LaunchsSsh, AJumpHostsQuestionsAreAskedInTheTerminal) {
  const fs::path script = launch_script(device_ssh("(" + jump_ssh(kJumpCode, true) + " &)", true));
  test::PtyProgram session({script.string()});
  ASSERT_TRUE(session.started());
  const std::string asked = "tdw: Diese Frage kommt nicht nachweislich von dem ssh, das Tidewell zum Gerät\r\n"
                            "     startet (sie kann etwa von ssh zu einem Jump-Host kommen); das\r\n"
                            "     gespeicherte Passwort geht nur an ssh zum Gerät, und tdw stellt die Frage\r\n"
                            "     selbst.\r\n" +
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
  const std::string kReplacedSsh = "ssh, its file removed";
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
      // An upgrade replaced the file of an ssh on the way while it runs.
      {"below an ssh whose file was replaced", {kReplacedSsh}, "ssh", named + start, ended},
      // Every orphan of its namespace goes to process 1.
      {"a launch named as process 1", {}, "ssh", "TDW_ASKPASS_LAUNCH=1 " + test::process_start(1), ended},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string token = broker_.register_password(kStored);
    std::vector<std::string> env = {"TDW_ASKPASS_SOCKET=" + broker_.socket_path()->string(),
                                    "TDW_ASKPASS_TOKEN=" + token};
    if (c.launch) env.push_back(*c.launch);
    std::vector<std::string> words;
    for (const std::string& program : c.between) {
      if (program == kReplacedSsh) {
        words.insert(words.end(), {test::stand_in_named(dir_ / "replaced").string(), "--remove-self", "--run"});
      } else {
        words.insert(words.end(), {test::stand_in_named(dir_ / "bin", program).string(), "--run"});
      }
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

// This process's sanitizer settings for a program of another user, first
// in its environment: the files that they name copied into `theirs`, where
// that user reads them, wherever the build tree lies.
std::vector<std::string> sanitizer_settings_for(const fs::path& theirs) {
  std::vector<std::string> settings;
  for (char** entry = environ; *entry; ++entry) {
    std::string setting = *entry;
    if (setting.find("SAN_OPTIONS=") == std::string::npos) continue;
    const std::string key = "suppressions=";
    if (const std::size_t at = setting.find(key); at != std::string::npos) {
      const std::size_t from = at + key.size(), to = std::min(setting.find(':', from), setting.size());
      const fs::path copy = theirs / ("suppressions-" + std::to_string(settings.size()));
      fs::copy_file(setting.substr(from, to - from), copy);
      setting.replace(from, to - from, copy.string());
    }
    settings.push_back(setting);
  }
  return settings;
}

// A process on the way whose program tdw cannot read, another user's, may
// be an ssh: tdw cannot show that the caller is the launch's. tdw and its
// caller run as another user (nobody) below a program of this test's user;
// only root starts that.
TEST_F(LaunchsSsh, AProgramOnTheWayThatTdwCannotReadIsNoWayThrough) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: tdw runs as another user than a program on the way";
  constexpr uid_t kNobody = 65534;
  // The caller's folder, with a copy of tdw: the other user's to enter and
  // to write in, wherever the build tree lies.
  const fs::path theirs = dir_ / "theirs";
  fs::create_directories(theirs);
  fs::copy_file(test::helper_program(), theirs / "tdw");
  fs::permissions(dir_.path(), fs::perms::others_exec, fs::perm_options::add);
  ASSERT_EQ(::chown(theirs.c_str(), kNobody, kNobody), 0);
  const std::string token = broker_.register_password(kStored);
  std::vector<std::string> env = sanitizer_settings_for(theirs);
  env.insert(env.end(), {"TDW_ASKPASS_SOCKET=" + broker_.socket_path()->string(), "TDW_ASKPASS_TOKEN=" + token,
                         test::this_test_as_launch()});
  const test::ProgramRun run = test::run_program(test::stand_in_named(dir_ / "bin", "sh"),
                                                 {"--run-as", std::to_string(kNobody), test::stand_in_named(theirs).string(),
                                                  (theirs / "caller-err").string(), (theirs / "tdw").string(),
                                                  kDevicePrompt},
                                                 env, dir_.path());
  EXPECT_EQ(run.out.substr(run.out.find('\n') + 1), "SIGTERM; tdw had written: " + kJumpEnded + "\n")
      << run.out << run.err;
  EXPECT_EQ(broker_.take(token), kStored) << "the token is left for the device";
}

} // namespace
} // namespace tdw::helper::launchs_ssh
