// tdw hands the stored password only to the ssh that it can show the launch
// runs. A connect's script names a subshell that then becomes ssh, and only
// that very process gets the password: a jump host's ssh, whichever way the
// device's ssh starts it (directly, as ProxyJump does; behind a shell;
// detached from the tree, also below a subreaper and in a process namespace
// of the launch's own), never does, nor anything else started below the
// launch; its questions are the user's, and without a terminal tdw ends it.
// The key copy's script names ssh-copy-id's shell, and an ssh that its own
// processes run gets the password. What the user's .zshenv sets of the
// shell changes none of it, and tdw looks at the processes in the /proc
// that it sees. The ssh is the stand-in (ssh_stand_in.cpp), run by the
// launch script that the core writes, or, for the table of callers, by this
// test process in the key copy's place.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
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
// The line of a jump host's ssh at its password question, without a
// terminal: its start, and the whole line where tdw ends that ssh.
const std::string kJumpUnasked = "tdw: Diese Frage kommt nicht nachweislich von dem ssh, das Tidewell zum Gerät\n"
                                 "     startet (sie kann etwa von ssh zu einem Jump-Host kommen); das\n"
                                 "     gespeicherte Passwort geht nur an ssh zum Gerät, und ohne Terminal kann\n";
const std::string kJumpEnded = kJumpUnasked +
                               "     tdw nicht nach dem Passwort fragen; ssh wird beendet, damit es kein leeres\n"
                               "     Passwort sendet.\n";
// Where the launch did not name itself: no caller is shown to be its ssh.
const std::string kLaunchUnnamed = "tdw: Die Umgebungsvariable TDW_ASKPASS_LAUNCH, an der tdw ssh zum Gerät\n"
                                   "     erkennt, fehlt oder ist ungültig; das gespeicherte Passwort geht nur an\n"
                                   "     ssh zum Gerät, und ohne Terminal kann tdw nicht nach dem Passwort fragen;\n"
                                   "     ssh wird beendet, damit es kein leeres Passwort sendet.\n";
const std::string kStoredGiven = "tdw ended with status 0, answered: " + kStored + "\n";

// What a terminal showed, each line ended by a line feed alone, as the
// programs wrote it.
std::string as_written(const std::string& screen) {
  std::string written;
  for (std::size_t at = 0; at < screen.size(); ++at) {
    if (screen[at] != '\r' || at + 1 == screen.size() || screen[at + 1] != '\n') written += screen[at];
  }
  return written;
}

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

  // The launch script that a connect (or the key copy) with the stored
  // password writes, `words` in place of /usr/bin/ssh (/usr/bin/ssh-copy-id);
  // ssh's target follows them.
  fs::path launch_script(const std::vector<std::string>& words, bool copy_key = false) const {
    launch::SshLaunch launch;
    launch.askpass = launch::AskpassEnv{test::helper_program(), *broker_.socket_path(), token_};
    launch.title = "SSH – Gerät";
    launch.host = "127.0.0.1";
    launch.user = "tdwuser";
    launch.copy_key = copy_key;
    Settings settings;
    settings.ssh_accept_new_host_keys = false;
    std::string text = launch::ssh_script(settings, launch);
    const std::string program = copy_key ? "/usr/bin/ssh-copy-id " : "/usr/bin/ssh ";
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
  // ProxyCommand, then asks for the device's password, and ends with
  // `status`.
  std::vector<std::string> device_ssh(const std::string& proxy_command, bool terminal, int status = 0) {
    std::vector<std::string> words{ssh(), "--target-last", "--status", std::to_string(status)};
    if (!proxy_command.empty()) words.insert(words.end(), {"--proxy-command", proxy_command});
    if (terminal) words.push_back("--terminal");
    words.insert(words.end(), {err("device").string(), test::helper_program(), kDevicePrompt});
    return words;
  }
  // The jump host's ssh (or one that `whose` names), asking `question`, as
  // a command line.
  std::string jump_ssh(const std::string& question, bool terminal, const std::string& whose = "jump") {
    std::vector<std::string> words{ssh()};
    if (terminal) words.push_back("--terminal");
    words.insert(words.end(), {err(whose).string(), test::helper_program(), question});
    return launch::join_quoted(words);
  }

  // The launch script run without a terminal as a terminal's command runs
  // it: `before` first (a program that runs it in turn), PATH at the
  // system's folders.
  test::ProgramRun run_launch(const fs::path& script, const std::vector<std::string>& before = {},
                              std::vector<std::string> env = {}) {
    std::vector<std::string> words = before;
    words.push_back(script.string());
    env.push_back("PATH=/usr/bin:/bin");
    return test::run_program(words.front(), std::vector<std::string>(words.begin() + 1, words.end()), env,
                             dir_.path());
  }

  // What a launch shows when its device's ssh ran a jump host's ssh
  // without a terminal: tdw ended the jump host's ssh with its line, passed
  // on through the proxy's pipe, and gave it nothing; then the device's ssh
  // got the stored password.
  void expect_only_the_device_got_it(const std::string& out) {
    const std::size_t jump_ended = out.find("SIGTERM; tdw had written: " + kJumpEnded);
    EXPECT_NE(jump_ended, std::string::npos) << out;
    EXPECT_NE(out.find(kStoredGiven, jump_ended), std::string::npos) << out;
    EXPECT_EQ(test::file_text(err("jump")), kJumpEnded);
    EXPECT_EQ(test::file_text(err("jump").string() + ".answer"), "");
    EXPECT_EQ(test::file_text(err("device")), "");
  }
  void expect_only_the_device_got_it(const test::ProgramRun& run) {
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    expect_only_the_device_got_it(run.out);
  }

  // A program that marks itself a child subreaper and runs what follows in
  // its own process, as a terminal's command may run the launch script.
  std::vector<std::string> subreaper() { return {test::stand_in_named(dir_ / "bin").string(), "--subreaper"}; }

  test::ScratchDir dir_;
  askpass::Askpass broker_;
  std::string token_;
};

// The ways a device's ssh runs a jump host's ssh, as a proxy command.
std::string as_proxy_jump(const std::string& jump) { return "exec " + jump; }
// Looking at the caller's parent alone finds the shell, not ssh.
std::string behind_a_shell(const std::string& jump) { return jump + "; exit $?"; }
// Handed to a process above the device's ssh (init, a subreaper, the
// launch script itself where it is a subreaper).
std::string detached(const std::string& jump) { return "(" + jump + " &)"; }

// Without a terminal: tdw ends the jump host's ssh with its line, and the
// device's ssh, asking after it, gets the stored password.
TEST_F(LaunchsSsh, AJumpHostsSshNeverGetsTheStoredPasswordWhereverItRuns) {
  const struct {
    const char* name;
    std::string (*proxy_command)(const std::string& jump);
    bool below_subreaper;
  } ways[] = {
      {"as ProxyJump runs it", as_proxy_jump, false},
      {"behind a shell, without exec", behind_a_shell, false},
      {"detached by a double fork", detached, false},
      {"detached by a double fork, below a subreaper", detached, true},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    token_ = broker_.register_password(kStored);
    const fs::path script = launch_script(device_ssh(way.proxy_command(jump_ssh(kJumpPrompt, false)), false));
    expect_only_the_device_got_it(run_launch(script, way.below_subreaper ? subreaper() : std::vector<std::string>{}));
  }
}

// In a terminal, a detached jump host's ssh still has it: its one-time code
// is asked there, after tdw's line, with echo off, and the answer goes to
// that ssh; the token stays for the device's ssh.
TEST_F(LaunchsSsh, AJumpHostsQuestionsAreAskedInTheTerminal) {
  const fs::path script = launch_script(device_ssh(detached(jump_ssh(kJumpCode, true)), true));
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

// The user's .zshenv runs before the launch script: whatever it sets of the
// shell, the subshell names itself and becomes the device's ssh, which
// alone gets the stored password, and the script's lines after ssh stand.
// Here ssh ends with 255, as when its server refused it: the line and the
// wait for a key stay, and the script ends with ssh's status. A trap that
// starts an ssh of its own gets nothing.
TEST_F(LaunchsSsh, WhateverTheUsersZshenvSetsOnlyTheDevicesSshGetsIt) {
  const std::string trap_ssh = jump_ssh(kDevicePrompt, false, "trap");
  const struct {
    const char* name;
    std::string zshenv;
    std::string (*proxy_command)(const std::string& jump);
  } cases[] = {
      {"an alias of exit", "alias exit='#'\n", as_proxy_jump},
      {"an alias of exec", "alias exec='print -r --'\n", behind_a_shell},
      {"an alias of read", "alias read=false\n", detached},
      {"functions of exec and read", "exec() { \"$@\"; }\nread() { return 1; }\n", as_proxy_jump},
      {"ERR_EXIT, KSH_ARRAYS and IFS", "setopt err_exit ksh_arrays sh_word_split\nIFS=:\n", behind_a_shell},
      {"a ZERR trap that ends the shell", "trap 'exit 7' ZERR\n", detached},
      {"a TRAPDEBUG that starts an ssh",
       "TRAPDEBUG() { [[ -n $TDW_ASKPASS_TOKEN && -z $tdw_trap ]] && { tdw_trap=1; " + trap_ssh + "; }; }\n",
       detached},
  };
  fs::create_directories(dir_ / "zdotdir");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    token_ = broker_.register_password(kStored);
    std::ofstream(dir_ / "zdotdir" / ".zshenv") << c.zshenv;
    const fs::path script = launch_script(device_ssh(c.proxy_command(jump_ssh(kJumpPrompt, false)), false, 255));
    test::PtyProgram session({script.string()}, {"PATH=/usr/bin:/bin", "ZDOTDIR=" + (dir_ / "zdotdir").string()});
    ASSERT_TRUE(session.started());
    const std::size_t waits =
        session.wait_for("ssh wurde mit Status 255 beendet.\r\nTaste drücken zum Schließen …");
    if (waits == std::string::npos) {
      ADD_FAILURE() << "no line and no wait for a key: " << session.screen();
      continue;
    }
    session.type("x");
    EXPECT_EQ(session.wait_end(), 255) << session.screen();
    expect_only_the_device_got_it(as_written(session.screen().substr(0, waits)));
    EXPECT_EQ(test::file_text(err("trap").string() + ".answer"), "") << "nothing for the trap's ssh either";
  }
}

// The key copy: the subshell becomes ssh-copy-id (here a shell script in
// its place, which runs ssh from a subshell of its own), and an ssh that
// its processes run gets the stored password. ssh-copy-id runs the first
// ssh on PATH: /usr/bin/ssh, the one a connect runs, comes before a program
// named ssh in the user's folders, which might run an ssh of its own first.
TEST_F(LaunchsSsh, TheKeyCopysSshGetsItAndIsTheConnectsSsh) {
  fs::create_directories(dir_ / "user");
  std::ofstream(dir_ / "user" / "ssh") << "#!/bin/sh\n"
                                       << jump_ssh(kJumpPrompt, false) << "\nexec /usr/bin/ssh \"$@\"\n";
  fs::permissions(dir_ / "user" / "ssh", fs::perms::owner_all);
  const fs::path copy_id = dir_ / "ssh-copy-id";
  std::ofstream(copy_id) << "#!/bin/sh\necho \"ssh: $(command -v ssh)\"\n( "
                         << launch::join_quoted(device_ssh({}, false)) << " \"$@\"; exit $? )\n";
  fs::permissions(copy_id, fs::perms::owner_all);
  const test::ProgramRun run = test::run_program(launch_script({copy_id.string()}, true), {},
                                                 {"PATH=" + (dir_ / "user").string() + ":/usr/bin:/bin"}, dir_.path());
  EXPECT_NE(run.out.find("ssh: /usr/bin/ssh\ntdw "), std::string::npos) << run.out << run.err;
  EXPECT_NE(run.out.find(kStoredGiven), std::string::npos) << run.out << run.err;
  EXPECT_EQ(test::file_text(err("device")), "");
  EXPECT_FALSE(fs::exists(err("jump"))) << "the user's program named ssh never ran";
}

// The caller is known by its line of parents, with this test process as
// the key copy's named process: an ssh that it starts gets the stored
// password; no other caller does.
TEST_F(LaunchsSsh, OnlyTheLaunchsSshIsShownToBeIt) {
  // A live process that is not among the callers' parents.
  const Started sleeping("/bin/sleep", {"60"}, dir_.path());
  const pid_t stranger = sleeping.pid();
  ASSERT_GT(stranger, 0);
  const std::string start = test::process_start(::getpid());
  ASSERT_FALSE(start.empty());
  const std::string named = "TDW_ASKPASS_LAUNCH=" + std::to_string(::getpid()) + " ";
  const std::string key_copy = " ssh-copy-id";
  const std::string ended = "SIGTERM; tdw had written: " + kJumpEnded + "\n";
  const std::string kReplacedSsh = "ssh, its file removed";
  const struct {
    const char* name;
    std::vector<std::string> between; // programs from the launch down to the caller
    std::string caller;
    std::optional<std::string> launch; // TDW_ASKPASS_LAUNCH
    std::string noted;                 // the caller's report after "tdw N"
  } cases[] = {
      {"the launch's ssh", {}, "ssh", named + start + key_copy, kStoredGiven},
      // A connect names ssh itself: its child is another ssh.
      {"an ssh that a connect's named process started", {}, "ssh", named + start, ended},
      {"an ssh that another ssh started", {"ssh"}, "ssh", named + start + key_copy, ended},
      // Not one of the named process's own, and not ssh either.
      {"an ssh behind another program", {"ssh-copy-id"}, "ssh", named + start + key_copy, ended},
      {"a program that is not ssh", {}, "sshpass", named + start + key_copy, "tdw ended with status 5\n"},
      {"no launch named", {}, "ssh", std::nullopt, "SIGTERM; tdw had written: " + kLaunchUnnamed + "\n"},
      {"a launch named in another form", {}, "ssh", named + start + " ssh",
       "SIGTERM; tdw had written: " + kLaunchUnnamed + "\n"},
      {"a launch that is not among its parents", {}, "ssh",
       "TDW_ASKPASS_LAUNCH=" + std::to_string(stranger) + " " + test::process_start(stranger) + key_copy, ended},
      // As where the launch has ended and its id went to another process.
      {"the launch's id with another start time", {}, "ssh",
       named + std::to_string(std::stoull(start) + 1) + key_copy, ended},
      // An upgrade replaced the file of an ssh on the way while it runs.
      {"below an ssh whose file was replaced", {kReplacedSsh}, "ssh", named + start + key_copy, ended},
      // Every orphan of its namespace goes to its first process.
      {"a launch named as process 1", {}, "ssh", "TDW_ASKPASS_LAUNCH=1 " + test::process_start(1) + key_copy, ended},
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

// A terminal's command may start the launch script in a process namespace
// of its own, with a /proc of its own or the one outside, which numbers the
// processes otherwise than tdw's namespace does: tdw looks at them in the
// /proc it sees. Where the machine gives a program no namespace, the suite
// is skipped.
class LaunchInANamespace : public LaunchsSsh {
 protected:
  void SetUp() override {
    if (const test::ProgramRun tried = run_launch("/bin/true", {"/usr/bin/unshare", "--pid", "--fork", "--mount-proc"});
        tried.status != 0) {
      GTEST_SKIP() << "no process namespace of its own for a program here: " << tried.err;
    }
    LaunchsSsh::SetUp();
  }
};

// LeakSanitizer, when tdw ends, reads tdw's threads in /proc by tdw's id in
// its own namespace, which a /proc of another namespace does not number:
// tdw's leak check is left out there, first in its environment.
std::vector<std::string> without_leak_check() {
  const char* options = std::getenv("ASAN_OPTIONS");
  return {"ASAN_OPTIONS=" + (options != nullptr ? std::string(options) + ":" : std::string()) + "detect_leaks=0"};
}

// The device's ssh gets the stored password, a jump host's ssh that leaves
// the tree does not.
TEST_F(LaunchInANamespace, OnlyTheDevicesSshGetsIt) {
  const struct {
    const char* name;
    std::vector<std::string> unshare;
  } starts[] = {
      {"the script as its first process, with its own /proc",
       {"/usr/bin/unshare", "--pid", "--fork", "--mount-proc"}},
      {"the script as its first process, the /proc outside", {"/usr/bin/unshare", "--pid", "--fork"}},
  };
  for (const auto& start : starts) {
    SCOPED_TRACE(start.name);
    token_ = broker_.register_password(kStored);
    const fs::path script = launch_script(device_ssh(detached(jump_ssh(kJumpPrompt, false)), false));
    expect_only_the_device_got_it(run_launch(script, start.unshare, without_leak_check()));
  }
}

// Where tdw has no answer for the device's ssh and no terminal to ask in,
// it ends that ssh rather than let it send an empty password: also where
// the /proc it sees numbers the processes otherwise, or shows none of them.
TEST_F(LaunchInANamespace, WithoutAnAnswerTheDevicesSshIsEnded) {
  const std::string refused = "tdw: Das Einmal-Token für das gespeicherte Passwort gilt nicht (mehr): nach 5\n"
                              "     Minuten abgelaufen, von einem anderen ssh verwendet oder unbekannt, und\n"
                              "     ohne Terminal kann tdw nicht nach dem Passwort fragen; ssh wird beendet,\n"
                              "     damit es kein leeres Passwort sendet.\n";
  const struct {
    const char* name;
    std::vector<std::string> before;
    std::string said;
  } starts[] = {
      {"the /proc outside", {"/usr/bin/unshare", "--pid", "--fork"}, refused},
      // The launch cannot name itself there either.
      {"a /proc that shows no process",
       {"/usr/bin/unshare", "--mount", "/bin/sh", "-c", "mount -t tmpfs none /proc && exec \"$0\""},
       kLaunchUnnamed},
  };
  for (const auto& start : starts) {
    SCOPED_TRACE(start.name);
    token_ = "0123456789abcdef0123456789abcdef";
    const test::ProgramRun run = run_launch(launch_script(device_ssh({}, false)), start.before, without_leak_check());
    EXPECT_EQ(run.status, 143) << run.out << run.err;
    EXPECT_NE(run.out.find("SIGTERM; tdw had written: "), std::string::npos) << run.out << run.err;
    // Without /proc the sanitizers may add warnings of their own.
    EXPECT_NE(test::file_text(err("device")).find(start.said), std::string::npos) << test::file_text(err("device"));
  }
}

// A command that starts the script's children in a new namespace (unshare
// --pid without --fork) makes the first of them its first process, which
// ignores every signal from inside it that it has no handler for: tdw could
// not end an ssh there. The script's first child is rm, also where
// zsh/files makes rm a builtin; ssh never is such a process.
TEST_F(LaunchInANamespace, SshIsNeverANamespacesFirstProcess) {
  fs::create_directories(dir_ / "zdotdir");
  std::ofstream(dir_ / "zdotdir" / ".zshenv") << "zmodload zsh/files\n";
  const test::ProgramRun run = run_launch(launch_script(device_ssh({}, false)), {"/usr/bin/unshare", "--pid"},
                                          {"ZDOTDIR=" + (dir_ / "zdotdir").string()});
  EXPECT_EQ(run.out.find("first process of its namespace"), std::string::npos) << run.out << run.err;
}

// A proxy command may start a jump host's ssh as the first process of a
// pid namespace of its own (`unshare --pid --fork ssh -W …`). Such a process
// ignores every signal from inside its namespace that it has no handler
// for: tdw cannot end it, never signals it, and says that it may now send
// an empty password; a first process that runs another program is left
// alone as before. The device's ssh still gets the stored password.
class SshAsANamespacesFirstProcess : public LaunchInANamespace {
 protected:
  // The device's ssh, which runs the jump host's ssh (or `program`) below
  // `unshare`, first in its namespace, its leak check left out (above).
  // The proxy command's shell keeps the last of two settings of one name,
  // the test's own: env sets the one.
  fs::path launch_with_jump_host_below(const std::vector<std::string>& unshare, bool terminal,
                                       const std::string& program = "ssh") {
    std::vector<std::string> proxy = {"/usr/bin/env", without_leak_check().front()};
    proxy.insert(proxy.end(), unshare.begin(), unshare.end());
    proxy.push_back(test::stand_in_named(dir_ / "bin", program).string());
    if (terminal) proxy.push_back("--terminal");
    proxy.insert(proxy.end(), {err("jump").string(), test::helper_program(), kJumpPrompt});
    return launch_script(device_ssh("exec " + launch::join_quoted(proxy), terminal));
  }
};

const std::string kJumpUnendable =
    kJumpUnasked +
    "     tdw nicht nach dem Passwort fragen; ssh läuft als erster Prozess eines\n"
    "     PID-Namespace, wo tdw es nicht beenden kann, und kann jetzt ein leeres\n"
    "     Passwort senden.\n";

TEST_F(SshAsANamespacesFirstProcess, TdwSaysItCannotBeEndedAndNeverSignalsIt) {
  const std::vector<std::string> unshare = {"/usr/bin/unshare", "--pid", "--fork"};
  const struct {
    const char* name;
    std::vector<std::string> unshare;
    std::string program;
    std::string said; // at the jump host's password question
  } cases[] = {
      {"the /proc outside", unshare, "ssh", kJumpUnendable},
      {"its own /proc", {"/usr/bin/unshare", "--pid", "--fork", "--mount-proc"}, "ssh", kJumpUnendable},
      // tdw cannot look at it, and takes it for ssh.
      {"a /proc that shows no process",
       {"/usr/bin/unshare", "--pid", "--fork", "--mount", "/bin/sh", "-c",
        "mount -t tmpfs none /proc && exec \"$0\" \"$@\""},
       "ssh", kJumpUnendable},
      // As where tdw's caller had ended before tdw looked.
      {"another program", unshare, "sshpass", kJumpUnasked + "     tdw nicht nach dem Passwort fragen.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    token_ = broker_.register_password(kStored);
    const test::ProgramRun run = run_launch(launch_with_jump_host_below(c.unshare, false, c.program));
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    const std::size_t jump_ended = run.out.find("first process of its namespace\ntdw ");
    ASSERT_NE(jump_ended, std::string::npos) << run.out << run.err;
    EXPECT_EQ(run.out.find("SIGTERM"), std::string::npos) << run.out;
    // Not ended by tdw: it ended by itself, without an answer.
    const std::size_t jump_done = run.out.find("tdw ended with status ", jump_ended);
    EXPECT_NE(jump_done, std::string::npos) << run.out;
    EXPECT_NE(run.out.find(kStoredGiven, jump_done), std::string::npos) << run.out;
    // Without /proc the sanitizers find none of their settings, and may add
    // warnings and a status of their own.
    EXPECT_NE(test::file_text(err("jump")).find(c.said), std::string::npos) << test::file_text(err("jump"));
    EXPECT_EQ(test::file_text(err("jump").string() + ".answer"), "");
  }
}

// The process of the session `session` that runs `words` (each ended by a
// NUL), as the /proc of this test numbers it; 0 where none does. The tests
// that run beside this one start tdw with the same words.
pid_t process_running(pid_t session, const std::string& words) {
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::stoi(name));
    if (test::file_text(entry.path() / "cmdline") == words && test::process_session(pid) == std::to_string(session)) {
      return pid;
    }
  }
  return 0;
}

// In the terminal the user ends the jump host's question, with Ctrl-D or
// with a signal that ends tdw: the line says that ssh may send an empty
// password, and the device's ssh gets the stored one.
TEST_F(SshAsANamespacesFirstProcess, NoAnswerTypedIsSaidTheSameWay) {
  const struct {
    const char* name;
    const char* keys; // typed, or
    int signal;       // sent to tdw
    std::string ended;
    std::string said;
  } cases[] = {
      {"Ctrl-D", "\x04", 0, "tdw ended with status 7",
       "tdw: Kein Passwort eingegeben; ssh läuft als erster Prozess eines\n"
       "     PID-Namespace, wo tdw es nicht beenden kann, und kann jetzt ein leeres\n"
       "     Passwort senden.\n"},
      {"SIGTERM", "", SIGTERM, "tdw ended by signal 15",
       "tdw: ssh läuft als erster Prozess eines PID-Namespace, wo tdw es nicht beenden\n"
       "     kann, und kann jetzt ein leeres Passwort senden.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    token_ = broker_.register_password(kStored);
    const fs::path script = launch_with_jump_host_below({"/usr/bin/unshare", "--pid", "--fork"}, true);
    test::PtyProgram session({script.string()}, {"PATH=/usr/bin:/bin"});
    ASSERT_TRUE(session.started());
    ASSERT_NE(session.wait_for(kJumpPrompt), std::string::npos) << session.screen();
    if (c.signal) {
      const pid_t tdw = process_running(session.pid(), std::string(test::helper_program()) + '\0' + kJumpPrompt + '\0');
      ASSERT_GT(tdw, 0);
      ::kill(tdw, c.signal);
    }
    session.type(c.keys);
    EXPECT_EQ(session.wait_end(), 0) << session.screen();
    const std::string screen = session.screen();
    EXPECT_EQ(screen.find("SIGTERM;"), std::string::npos) << screen;
    const std::size_t jump_ended = screen.find(c.ended + "\r\ntdw ");
    EXPECT_NE(jump_ended, std::string::npos) << screen;
    EXPECT_NE(screen.find("tdw ended with status 0, answered: " + kStored + "\r\n", jump_ended), std::string::npos)
        << screen;
    EXPECT_EQ(test::file_text(err("jump")), c.said);
    EXPECT_EQ(test::file_text(err("jump").string() + ".answer"), "");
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

// tdw and its caller run as another user (nobody) below a program of this
// test's user; only root starts that, elsewhere the suite is skipped.
class LaunchsSshAsAnotherUser : public LaunchsSsh {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: tdw runs as another user than a program on the way";
    LaunchsSsh::SetUp();
  }
};

// A process on the way whose program tdw cannot read, another user's, may
// be an ssh: tdw cannot show that the caller is the launch's.
TEST_F(LaunchsSshAsAnotherUser, AProgramOnTheWayThatTdwCannotReadIsNoWayThrough) {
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
