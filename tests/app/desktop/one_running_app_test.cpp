// The built program as users start it, several times at once: from the
// launcher with a tidewell: URL, as `tdw ssh NAME`, fresh and over what a
// killed run left behind; against an application that is stopped; from
// another environment (no runtime folder, one too long for a socket); on a
// full disk; after its lock file was removed; with a URL it cannot use;
// while it quits; without a device list; and with a display that cannot be
// opened or a platform plugin that is missing. It runs on Qt's offscreen
// platform in demo mode, in a home of its own.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "instance/lock.h"
#include "instance/paths.h"
#include "instance/socket.h"
#include "instance/start_status.h"
#include "support/build_paths.h"
#include "support/file_text.h"
#include "support/full_file_system.h"
#include "support/instance_listening.h"
#include "support/process_state.h"
#include "support/program_run.h"
#include "support/scoped_env.h"
#include "support/scratch_dir.h"

namespace tdw::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// One started process, its output in two files.
struct Started {
  pid_t pid = -1;
  fs::path out, err;
  int status = -1; // once ended: the exit status, or 128 + the signal
};

class ProgramStarts : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::mkdir((dir_ / "run").c_str(), 0700), 0);
    env_ = {"HOME=" + dir_.path().string(), "XDG_CONFIG_HOME=" + (dir_ / "config").string(),
            "XDG_CACHE_HOME=" + (dir_ / "cache").string(), "XDG_RUNTIME_DIR=" + (dir_ / "run").string(),
            "PATH=/usr/bin:/bin", "QT_QPA_PLATFORM=offscreen",
            // tdw starts the application only for a graphical session; the
            // offscreen platform does not read it.
            "DISPLAY=:4711"};
  }
  void TearDown() override {
    for (const pid_t pid : runningApplications()) ::kill(pid, SIGKILL);
    for (Started& s : started_) {
      if (s.status < 0) {
        ::kill(s.pid, SIGKILL);
        ::waitpid(s.pid, nullptr, 0);
      }
    }
  }

  Started& start(const fs::path& program, const std::vector<std::string>& args, std::vector<std::string> extra = {},
                 test::Session session = test::Session::Shared) {
    std::vector<std::string> env = env_;
    for (std::string& e : extra) {
      const std::string name = e.substr(0, e.find('=') + 1);
      std::erase_if(env, [&name](const std::string& have) { return have.starts_with(name); });
      if (e.back() != '=') env.push_back(std::move(e));
    }
    Started s;
    const std::string n = std::to_string(started_.size());
    s.out = dir_ / ("out-" + n);
    s.err = dir_ / ("err-" + n);
    s.pid = test::start_program(program, args, std::move(env), s.out, s.err, session);
    EXPECT_GE(s.pid, 0) << program;
    started_.push_back(std::move(s));
    return started_.back();
  }
  Started& app(const std::vector<std::string>& args, std::vector<std::string> extra = {},
              test::Session session = test::Session::Shared) {
    return start(test::app_program(), args, std::move(extra), session);
  }
  Started& tdw(const std::vector<std::string>& args, std::vector<std::string> extra = {}) {
    return start(test::helper_program(), args, std::move(extra));
  }
  // A program started inside the mount namespace of `disk`.
  Started& within(const test::FullFileSystem& disk, const fs::path& program, const std::vector<std::string>& args,
                  std::vector<std::string> extra = {}) {
    std::vector<std::string> entered = disk.enterArguments();
    entered.push_back(program.string());
    entered.insert(entered.end(), args.begin(), args.end());
    return start(test::FullFileSystem::enterProgram(), entered, std::move(extra));
  }

  // Waits up to `limit` for the process to end; false when it still runs.
  static bool ended(Started& s, std::chrono::seconds limit = 90s) {
    const auto deadline = Clock::now() + limit;
    while (s.status < 0) {
      int status = 0;
      if (::waitpid(s.pid, &status, WNOHANG) == s.pid) {
        s.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
      if (Clock::now() > deadline) return false;
      std::this_thread::sleep_for(20ms);
    }
    return true;
  }

  // Waits up to ten seconds for the process to be stopped; false when it
  // still runs, or has ended (its status then says how).
  static bool stopped(Started& s) {
    const auto deadline = Clock::now() + 10s;
    for (;;) {
      if (test::process_state(s.pid) == 'T') return true;
      if (ended(s, 0s) || Clock::now() > deadline) return false;
      std::this_thread::sleep_for(10ms);
    }
  }

  // Every running application of this configuration, whoever started it
  // (tdw starts it in a session of its own) and in whatever environment:
  // its program and its configuration folder.
  std::vector<pid_t> runningApplications() const {
    std::vector<pid_t> pids;
    const std::string config = "XDG_CONFIG_HOME=" + (dir_ / "config").string();
    for (const auto& entry : fs::directory_iterator("/proc")) {
      const std::string name = entry.path().filename();
      if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
      const std::string cmdline = test::file_text(entry.path() / "cmdline");
      if (cmdline.substr(0, cmdline.find('\0')) != test::app_program()) continue;
      std::string env = test::file_text(entry.path() / "environ");
      std::replace(env.begin(), env.end(), '\0', '\n');
      if (("\n" + env).find("\n" + config + "\n") != std::string::npos) pids.push_back(std::stoi(name));
    }
    return pids;
  }

  fs::path lockFile() const { return dir_ / "config" / "Tidewell" / "instance.lock"; }
  // Where the application of this configuration listens, from this runtime
  // folder (runtime_ below).
  fs::path socketFile() const { return *instance::socketPathFor(lockFile().string()); }

  // The processes that hold the instance lock now, from the kernel's table
  // of locks ("1: FLOCK ADVISORY WRITE PID MAJOR:MINOR:INODE 0 EOF").
  std::vector<pid_t> lockHolders() const {
    struct stat info {};
    if (::stat(lockFile().c_str(), &info) != 0) return {};
    std::vector<pid_t> holders;
    std::istringstream locks(test::file_text("/proc/locks"));
    for (std::string line; std::getline(locks, line);) {
      std::istringstream fields(line);
      std::string number, kind, mode, access, pid, file;
      fields >> number >> kind >> mode >> access >> pid >> file;
      if (kind == "FLOCK" && file.ends_with(":" + std::to_string(info.st_ino))) holders.push_back(std::stoi(pid));
    }
    return holders;
  }

  // Whether the process has a connected Unix socket (the kernel's table
  // lists it with state 03).
  static bool hasConnection(pid_t pid) {
    std::set<std::string> sockets;
    std::error_code error;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
      const std::string target = fs::read_symlink(fd.path(), error).string();
      if (target.starts_with("socket:[")) sockets.insert(target.substr(8, target.size() - 9));
    }
    std::istringstream table(test::file_text("/proc/net/unix"));
    for (std::string line; std::getline(table, line);) {
      std::istringstream fields(line);
      std::string num, refs, protocol, flags, type, state, inode;
      fields >> num >> refs >> protocol >> flags >> type >> state >> inode;
      if (state == "03" && sockets.count(inode) != 0) return true;
    }
    return false;
  }

  // The recent connections, which the application keeps in its settings
  // file, as one line.
  std::string recents() const {
    const std::string settings = test::file_text(dir_ / "config" / "Tidewell" / "Tidewell.conf");
    const auto line = settings.find("recents=");
    return line == std::string::npos ? "" : settings.substr(line, settings.find('\n', line) - line);
  }
  static bool among(const std::string& recents, const std::string& key) {
    return recents.find(key + ",") != std::string::npos || recents.ends_with(key);
  }

  // Waits until the device keys are among the recent connections.
  bool connected(const std::vector<std::string>& keys) const {
    const auto deadline = Clock::now() + 30s;
    for (;;) {
      const std::string recent = recents();
      if (std::all_of(keys.begin(), keys.end(), [&](const std::string& k) { return among(recent, k); })) {
        return true;
      }
      if (Clock::now() > deadline) {
        ADD_FAILURE() << "recent connections: " << recent;
        return false;
      }
      std::this_thread::sleep_for(100ms);
    }
  }

  // Six starts at the same moment, each with an action, three through tdw
  // and three through the program itself; every one but the application
  // that runs ends with 0, and every action is carried out.
  void startSixAtOnce(const std::vector<int>& nodes) {
    ASSERT_EQ(nodes.size(), 6u);
    holders_seen_.clear();
    std::vector<Started*> starts;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      const std::string address = "100.64.0." + std::to_string(nodes[i]);
      starts.push_back(i % 2 == 0 ? &tdw({"ssh", address}, {"TDW_DEMO=1"})
                                  : &app({"tidewell://ssh/" + address}, {"TDW_DEMO=1"}));
    }
    // Every start ends but the one that became the application, if it was
    // started directly (tdw starts it as a process of its own).
    const auto deadline = Clock::now() + 90s;
    std::vector<Started*> left;
    do {
      left.clear();
      for (Started* s : starts) {
        if (!ended(*s, 0s)) left.push_back(s);
      }
      const std::vector<pid_t> apps = runningApplications();
      for (const pid_t holder : lockHolders()) holders_seen_.insert(holder);
      if (left.empty() || (left.size() == 1 && apps == std::vector<pid_t>{left[0]->pid})) break;
      std::this_thread::sleep_for(20ms);
    } while (Clock::now() < deadline);
    EXPECT_LE(left.size(), 1u) << "only the application that runs is still there";
    for (Started* s : starts) {
      if (s->status >= 0) {
        EXPECT_EQ(s->status, 0) << test::file_text(s->err);
      }
    }
    EXPECT_EQ(runningApplications().size(), 1u);
    std::vector<std::string> keys;
    for (const int node : nodes) keys.push_back("kunden/" + std::to_string(node));
    if (!connected(keys)) {
      for (const Started* s : starts) ADD_FAILURE() << "start " << s->pid << ": " << test::file_text(s->err);
      std::string holders;
      for (const pid_t holder : holders_seen_) holders += " " + std::to_string(holder);
      ADD_FAILURE() << "holders of the instance lock seen:" << holders;
    }
  }

  test::ScratchDir dir_;
  test::ScopedEnv runtime_{"XDG_RUNTIME_DIR", (dir_ / "run").string()};
  std::vector<std::string> env_;
  std::deque<Started> started_;
  std::set<pid_t> holders_seen_; // of the instance lock, while starts are under way
};

TEST_F(ProgramStarts, OfSeveralStartsAtOnceOneApplicationRuns) {
  startSixAtOnce({2, 3, 4, 6, 7, 11});

  // Killed: its socket file stays behind, its lock does not.
  const std::vector<pid_t> first = runningApplications();
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(::kill(first[0], SIGKILL), 0);
  // Gone, and reaped when it is a child of the test, as a desktop's
  // launcher reaps it: a zombie would still count as running to others.
  for (Started& s : started_) {
    if (s.pid == first[0]) ended(s);
  }
  while (::kill(first[0], 0) == 0 && test::file_text("/proc/" + std::to_string(first[0]) + "/cmdline") != "") {
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(fs::exists(socketFile()));
  startSixAtOnce({12, 13, 16, 17, 18, 1});

  // The one that runs ends on SIGTERM, and its socket file with it.
  const std::vector<pid_t> second = runningApplications();
  ASSERT_EQ(second.size(), 1u);
  ASSERT_EQ(::kill(second[0], SIGTERM), 0);
  const auto deadline = Clock::now() + 30s;
  while (!runningApplications().empty() && Clock::now() < deadline) std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(runningApplications().empty());
  EXPECT_FALSE(fs::exists(socketFile()));
}

// An application that is stopped (as one frozen for want of memory): its
// socket still takes connections into its queue, but nothing answers. tdw
// and a second launch say so and end with a failure, a full queue ends the
// wait to hand over sooner, and no second application starts. Once it runs
// again, none of the actions it was told had failed is carried out, and a
// new one is.
TEST_F(ProgramStarts, AStoppedApplicationIsReportedAndNotReplaced) {
  // In a session of its own, as tdw starts it: in the group of the shell
  // that ran the tests, it would be sent SIGHUP and SIGCONT should that
  // shell end while it is stopped.
  Started& running = app({}, {"TDW_DEMO=1"}, test::Session::Own);
  ASSERT_TRUE(test::awaitInstance(socketFile(), 60s));
  ASSERT_EQ(::kill(running.pid, SIGSTOP), 0);
  ASSERT_TRUE(stopped(running)) << "status " << running.status << ": " << test::file_text(running.err);

  Started& by_tdw = tdw({"ssh", "100.64.0.2"}, {"TDW_DEMO=1"});
  Started& by_launch = app({"tidewell://ssh/100.64.0.3"}, {"TDW_DEMO=1"});
  ASSERT_TRUE(ended(by_tdw));
  EXPECT_EQ(by_tdw.status, 1);
  EXPECT_EQ(test::file_text(by_tdw.err),
            "tdw: Tidewell antwortet nicht: Der Auftrag blieb 30 Sekunden ohne Antwort.\n");
  ASSERT_TRUE(ended(by_launch));
  EXPECT_EQ(by_launch.status, instance::kExitNoAnswer);
  EXPECT_EQ(test::file_text(by_launch.err), "Tidewell antwortet nicht: Der Auftrag blieb 30 Sekunden ohne Antwort.\n");

  // Their connections still wait in the queue; fill the rest of it.
  std::vector<int> queued;
  for (instance::Reach r; (r = instance::reach(socketFile())).outcome == instance::Reach::Outcome::Connected;) {
    queued.push_back(r.socket);
  }
  Started& not_taken = tdw({"ssh", "100.64.0.4"}, {"TDW_DEMO=1"});
  ASSERT_TRUE(ended(not_taken));
  EXPECT_EQ(not_taken.status, 1);
  EXPECT_EQ(test::file_text(not_taken.err),
            "tdw: Tidewell antwortet nicht: Die laufende Anwendung nimmt seit 10 Sekunden keine Aufträge an.\n");
  for (const int fd : queued) ::close(fd);
  EXPECT_EQ(runningApplications(), std::vector<pid_t>{running.pid});

  ::kill(running.pid, SIGCONT);
  Started& later = tdw({"ssh", "100.64.0.6"}, {"TDW_DEMO=1"});
  ASSERT_TRUE(ended(later));
  EXPECT_EQ(later.status, 0) << test::file_text(later.err);
  // The queue is read in order: by the time the new action is among the
  // recent connections, the failed ones have been read and dropped.
  EXPECT_TRUE(connected({"kunden/6"}));
  const std::string recent = recents();
  for (const char* failed : {"kunden/2", "kunden/3", "kunden/4"}) EXPECT_FALSE(among(recent, failed)) << recent;
  ::kill(running.pid, SIGTERM);
  EXPECT_TRUE(ended(running));
}

// The lock lies with the configuration, and the application names its
// socket in it: a start without a runtime folder, with a temporary folder
// of its own (cron, sudo -u, an ssh session without a login manager),
// hands its action to the application that runs instead of becoming a
// second one.
TEST_F(ProgramStarts, AStartFromAnotherEnvironmentFindsTheRunningApplication) {
  Started& running = app({}, {"TDW_DEMO=1"});
  ASSERT_TRUE(test::awaitInstance(socketFile(), 60s));
  fs::create_directories(dir_ / "tmp");
  Started& elsewhere =
      app({"tidewell://ssh/100.64.0.7"}, {"TDW_DEMO=1", "XDG_RUNTIME_DIR=", "TMPDIR=" + (dir_ / "tmp").string()});
  ASSERT_TRUE(ended(elsewhere));
  EXPECT_EQ(elsewhere.status, 0) << test::file_text(elsewhere.err);
  EXPECT_TRUE(connected({"kunden/7"}));
  EXPECT_EQ(runningApplications(), std::vector<pid_t>{running.pid});
  ::kill(running.pid, SIGTERM);
  EXPECT_TRUE(ended(running));
}

// A suite of its own: only root can mount the small file system that the
// tests fill up.
class ProgramStartsOnAFullDisk : public ProgramStarts {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "probe");
    const test::FullFileSystem disk(dir_ / "probe");
    if (!disk.missing().empty()) GTEST_SKIP() << disk.missing();
    ProgramStarts::SetUp();
  }
};

// The configuration on a full disk, where something else keeps writing
// (logs that grow) and takes any block the moment a file gives it up. The
// lock file a run leaves behind takes the application's word in place,
// never giving up its block, and tdw from another environment finds the
// application through it. A 0-byte lock file (as earlier versions left it)
// takes no word: the application says so and listens all the same, and tdw
// from the same runtime folder finds it at its socket. Either way tdw hands
// its action over at once, to the one application.
TEST_F(ProgramStartsOnAFullDisk, TdwReachesTheApplication) {
  fs::create_directories(dir_ / "tmp");
  const struct {
    const char* name;
    bool left_by_a_run;
    std::vector<std::string> tdw_env;
  } cases[] = {
      {"the lock file a run leaves", true, {"TDW_DEMO=1", "XDG_RUNTIME_DIR=", "TMPDIR=" + (dir_ / "tmp").string()}},
      {"a 0-byte lock file", false, {"TDW_DEMO=1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_directories(dir_ / "config");
    const test::FullFileSystem disk(dir_ / "config");
    ASSERT_EQ(disk.missing(), "");
    const fs::path lock = disk.reach(lockFile());
    fs::create_directories(lock.parent_path());
    if (c.left_by_a_run) {
      instance::InstanceLock::take(lock.string());
    } else {
      std::ofstream(lock).flush();
    }
    disk.fill();
    const test::GrowingFiles logs(disk.reach(dir_ / "config"), 4);

    Started& running = within(disk, test::app_program(), {}, {"TDW_DEMO=1"});
    ASSERT_TRUE(test::awaitInstance(socketFile(), 60s)) << test::file_text(running.err);
    if (c.left_by_a_run) {
      const auto deadline = Clock::now() + 30s;
      while (!instance::readHolder(lock) && Clock::now() < deadline) std::this_thread::sleep_for(20ms);
      const auto holder = instance::readHolder(lock);
      ASSERT_TRUE(holder) << "the word is written: " << test::file_text(running.err);
      EXPECT_EQ(holder->socket, socketFile().string());
    }
    Started& by_tdw = within(disk, test::helper_program(), {"ssh", "100.64.0.2"}, c.tdw_env);
    ASSERT_TRUE(ended(by_tdw));
    EXPECT_EQ(by_tdw.status, 0) << test::file_text(by_tdw.err);
    EXPECT_EQ(runningApplications(), std::vector<pid_t>{running.pid});
    ::kill(running.pid, SIGTERM);
    ASSERT_TRUE(ended(running));
    const std::string unsaid = instance::unsaidSocketText(lockFile().string(), ENOSPC);
    EXPECT_EQ(test::file_text(running.err).find(unsaid) != std::string::npos, !c.left_by_a_run)
        << test::file_text(running.err);
  }
}

// The lock file removed while the application runs, or its whole
// configuration folder as a reset of the settings does: the next start
// takes a new lock, finds the application at its socket and hands its
// action over, and no second application starts.
TEST_F(ProgramStarts, WithItsLockFileRemovedTheApplicationStaysTheOne) {
  Started& running = app({}, {"TDW_DEMO=1"});
  ASSERT_TRUE(test::awaitInstance(socketFile(), 60s));
  fs::remove_all(dir_ / "config" / "Tidewell");
  Started& by_launch = app({"tidewell://ssh/100.64.0.3"}, {"TDW_DEMO=1"});
  ASSERT_TRUE(ended(by_launch));
  EXPECT_EQ(by_launch.status, 0) << test::file_text(by_launch.err);
  fs::remove(lockFile());
  Started& by_tdw = tdw({"ssh", "100.64.0.4"}, {"TDW_DEMO=1"});
  ASSERT_TRUE(ended(by_tdw));
  EXPECT_EQ(by_tdw.status, 0) << test::file_text(by_tdw.err);
  EXPECT_EQ(runningApplications(), std::vector<pid_t>{running.pid});
  EXPECT_TRUE(connected({"kunden/3", "kunden/4"}));
  ::kill(running.pid, SIGTERM);
  EXPECT_TRUE(ended(running));
}

// A runtime folder too long for a socket's name: the application still
// takes the lock and listens in a folder that fits, and two tdw calls
// leave one application that has carried out both actions.
TEST_F(ProgramStarts, ARuntimeFolderTooLongForASocketLeavesOneApplication) {
  fs::path runtime = dir_ / "run";
  while (runtime.string().size() < 120) runtime /= "ein-recht-langer-ordnername";
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all);
  const std::vector<std::string> env = {"TDW_DEMO=1", "XDG_RUNTIME_DIR=" + runtime.string()};
  Started& first = tdw({"ssh", "100.64.0.11"}, env);
  ASSERT_TRUE(ended(first));
  Started& second = tdw({"ssh", "100.64.0.12"}, env);
  ASSERT_TRUE(ended(second));
  EXPECT_EQ(first.status, 0) << test::file_text(first.err);
  EXPECT_EQ(second.status, 0) << test::file_text(second.err);
  EXPECT_TRUE(connected({"kunden/11", "kunden/12"}));
  EXPECT_EQ(runningApplications().size(), 1u);
}

// Every line gets a true answer: a URL the application cannot read, one too
// long to hand over, and an action that waits for the device list while the
// application quits each end the start with a failure that says so.
TEST_F(ProgramStarts, AStartWhoseActionIsNotCarriedOutSaysWhy) {
  Started& running = app({}, {"TDW_DEMO=1"});
  ASSERT_TRUE(test::awaitInstance(socketFile(), 60s));
  Started& unreadable = app({"tidewell://ssh/100.64.0.11 x"}, {"TDW_DEMO=1"});
  ASSERT_TRUE(ended(unreadable));
  EXPECT_EQ(unreadable.status, instance::kExitNotDone);
  EXPECT_EQ(test::file_text(unreadable.err), "Tidewell kann diese Adresse nicht lesen.\n");
  for (const std::size_t length : {8209u, 20000u}) {
    Started& too_long = app({"tidewell://ssh/" + std::string(length - 15, 'a')}, {"TDW_DEMO=1"});
    ASSERT_TRUE(ended(too_long));
    EXPECT_EQ(too_long.status, instance::kExitNotDone);
    EXPECT_EQ(test::file_text(too_long.err), "Die Adresse ist zu lang (höchstens 8192 Bytes).\n");
  }
  ::kill(running.pid, SIGTERM);
  ASSERT_TRUE(ended(running));

  // Outside demo mode, with a tailscale client that does not answer, the
  // first refresh takes its time: the application quits meanwhile.
  fs::create_directories(dir_ / "bin");
  std::ofstream(dir_ / "bin" / "tailscale") << "#!/bin/sh\nsleep 20\n";
  fs::permissions(dir_ / "bin" / "tailscale", fs::perms::owner_all);
  const std::vector<std::string> slow = {"PATH=" + (dir_ / "bin").string() + ":/usr/bin:/bin"};
  Started& waiting_for_devices = app({}, slow);
  ASSERT_TRUE(test::awaitInstance(socketFile(), 60s));
  Started& waiting = app({"tidewell://ssh/nas"}, slow);
  // Once the start is connected it has sent its line, which the idle
  // application reads at once.
  const auto sending = Clock::now() + 60s;
  while (!hasConnection(waiting.pid) && Clock::now() < sending) std::this_thread::sleep_for(20ms);
  ASSERT_TRUE(hasConnection(waiting.pid));
  std::this_thread::sleep_for(1s);
  ::kill(waiting_for_devices.pid, SIGTERM);
  ASSERT_TRUE(ended(waiting));
  EXPECT_EQ(waiting.status, instance::kExitNotDone) << test::file_text(waiting.err);
  EXPECT_EQ(test::file_text(waiting.err), "Tidewell wurde beendet, bevor der Auftrag ausgeführt war.\n");
  EXPECT_TRUE(ended(waiting_for_devices));
}

// Without a device list (here the core cannot read the configuration) the
// application cannot tell whether a device exists: tdw says why instead.
TEST_F(ProgramStarts, WithoutADeviceListTdwSaysWhy) {
  fs::create_directories(dir_ / "config" / "Tidewell");
  std::ofstream(dir_ / "config" / "Tidewell" / "config.json") << "{\"version\": 1, \"servers\": [";
  Started& running = app({});
  Started& asked = tdw({"ssh", "nas"});
  ASSERT_TRUE(ended(asked));
  EXPECT_EQ(asked.status, 1);
  EXPECT_EQ(test::file_text(asked.err), "tdw: Die Geräteliste ist nicht verfügbar: Start fehlgeschlagen: JSON: EOF "
                                        "while parsing a list at line 1 column 27\n");
  ::kill(running.pid, SIGTERM);
  EXPECT_TRUE(ended(running));
}

// A display that cannot be opened (a stale DISPLAY after an ssh -X session)
// ends the start with what Qt says of it and a German line that names it,
// and tdw says the same; a platform plugin that is not installed is named
// as such, not blamed on the display.
TEST_F(ProgramStarts, AStartThatFailsNamesItsCause) {
  const struct {
    const char* name;
    std::vector<std::string> env;
    int status;
    std::string qt_says, line;
  } causes[] = {
      {"no X server", {"TDW_DEMO=1", "QT_QPA_PLATFORM=xcb", "DISPLAY=:4711", "WAYLAND_DISPLAY="},
       instance::kExitNoGraphicalSession, "could not connect to display :4711",
       "Tidewell kann die grafische Sitzung nicht öffnen (DISPLAY=:4711)."},
      {"a missing platform plugin", {"TDW_DEMO=1", "QT_QPA_PLATFORM=tidewell-fehlt", "DISPLAY=:4711"},
       instance::kExitStartFailed, "Could not find the Qt platform plugin \"tidewell-fehlt\"",
       "Tidewell kann nicht starten: Das Qt-Plattformmodul „tidewell-fehlt“ ist nicht installiert."},
  };
  for (const auto& c : causes) {
    SCOPED_TRACE(c.name);
    Started& direct = app({}, c.env);
    ASSERT_TRUE(ended(direct));
    EXPECT_EQ(direct.status, c.status);
    const std::string said = test::file_text(direct.err);
    EXPECT_TRUE(said.ends_with(c.line + "\n")) << said;
    // Qt's own account of the cause is not swallowed: it comes first.
    EXPECT_NE(said.find(c.qt_says), std::string::npos) << said;

    Started& by_tdw = tdw({"vnc", "nas"}, c.env);
    ASSERT_TRUE(ended(by_tdw));
    EXPECT_EQ(by_tdw.status, 1);
    const std::string tdw_says = test::file_text(by_tdw.err);
    EXPECT_TRUE(tdw_says.starts_with("tdw: ")) << tdw_says;
    EXPECT_TRUE(tdw_says.ends_with(c.line + "\n")) << tdw_says;
    EXPECT_NE(tdw_says.find(c.qt_says), std::string::npos) << tdw_says;
    EXPECT_TRUE(runningApplications().empty());
  }
}

} // namespace
} // namespace tdw::app
