/*
 * Runs real /bin/sh programs through SystemLauncher to check how a start is judged. An exit within
 * the start window gives Exited with its code and, when captured, its stderr; a program still
 * running after the window gives Running and is reaped later; a program that cannot start gives
 * NotStarted with an errno. A callback passed to start hears of an end only after the window and
 * within the late watch, and output_of returns a query's stdout only on a successful, timely end.
 */
#include "launch/system_launcher.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include "support/scratch_dir.h"

namespace tdw::launch {
namespace {

using namespace std::chrono_literals;
using Status = StartResult::Status;

// The third Program field turns on capture; the tests that read stderr_text pass true.
Program sh(std::string script, bool capture = false) { return Program{"/bin/sh", {"-c", std::move(script)}, capture}; }

TEST(SystemLauncher, JudgesTheStartByExitWithinTheWindow) {
  SystemLauncher launcher(5s);

  auto ok = launcher.start(sh("exit 0"));
  EXPECT_EQ(ok.status, Status::Exited);
  EXPECT_TRUE(ok.ok());

  // A nonzero exit is still Exited, but ok() is false; with capture on, stderr_text holds what the
  // program wrote to stderr.
  auto failed = launcher.start(sh("echo 'no such scheme' >&2; exit 4", true));
  EXPECT_EQ(failed.status, Status::Exited);
  EXPECT_EQ(failed.exit_code, 4);
  EXPECT_EQ(failed.stderr_text, "no such scheme\n");
  EXPECT_FALSE(failed.ok());

  // An end by a signal is reported shell-style as 128 plus the signal number, so SIGTERM (15)
  // gives 143.
  auto killed = launcher.start(sh("kill -TERM $$"));
  EXPECT_EQ(killed.exit_code, 128 + SIGTERM);
  EXPECT_FALSE(killed.ok());

  // A program that cannot be found never starts; error holds ENOENT.
  auto missing = launcher.start(Program{"tdw-no-such-program", {}, true});
  EXPECT_EQ(missing.status, Status::NotStarted);
  EXPECT_EQ(missing.error.value(), ENOENT);
}

TEST(SystemLauncher, StartsInOwnSessionWithStdinFromDevNull) {
  // read fails at once on /dev/null; the session id (field 6) equals the pid.
  auto result = SystemLauncher(5s).start(
      sh("if read line; then exit 5; fi; [ \"$(cut -d' ' -f6 /proc/$$/stat)\" = \"$$\" ] || exit 6"));
  EXPECT_EQ(result.status, Status::Exited);
  EXPECT_EQ(result.exit_code, 0);
}

TEST(SystemLauncher, ProgramStillRunningAfterWindowIsStartedAndReapedLater) {
  test::ScratchDir dir;
  auto pid_file = dir / "pid";
  // The 200ms window ends while sleep 1.5 still runs, so the start returns Running, which ok()
  // also accepts.
  auto result = SystemLauncher(200ms).start(sh("echo $$ > '" + pid_file.string() + "'; sleep 1.5", true));
  EXPECT_EQ(result.status, Status::Running);
  EXPECT_TRUE(result.ok());

  int pid = 0;
  // The child shell writes the pid file itself, so up to 100 tries 50ms apart wait for it.
  for (int i = 0; i < 100 && pid == 0; ++i) {
    std::ifstream(pid_file) >> pid;
    if (pid == 0) std::this_thread::sleep_for(50ms);
  }
  ASSERT_GT(pid, 0);
  // A zombie would keep its /proc entry: it disappears only once reaped.
  auto proc = std::filesystem::path("/proc") / std::to_string(pid);
  // Waits up to 5s, well past the sleep's end, for the entry to disappear.
  for (int i = 0; i < 100 && std::filesystem::exists(proc); ++i) std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(std::filesystem::exists(proc));
}

TEST(SystemLauncher, ReturnsWhenTheProgramExitsAlthoughItsChildKeepsStderrOpen) {
  // The handler started in the background holds the pipe; the start is still
  // judged by the direct child's exit.
  auto result = SystemLauncher(5s).start(sh("sleep 3 >&2 & echo started >&2; exit 0", true));
  EXPECT_EQ(result.status, Status::Exited);
  EXPECT_EQ(result.stderr_text, "started\n");
}

TEST(SystemLauncher, WatchedProgramSaysHowItEndedWithinTheLateWatch) {
  // The second duration is the late watch: how long after the window a watched program's end is
  // still passed to the callback.
  SystemLauncher launcher(200ms, 20s);
  bool told = false;
  EXPECT_EQ(launcher.start(sh("exit 0"), [&told](const StartResult&) { told = true; }).status, Status::Exited);
  EXPECT_FALSE(told) << "an end within the window is the start's own result";

  // The callback runs on another thread, so a promise carries its result back; stderr written
  // before and after the window arrives together.
  std::promise<StartResult> ended;
  auto result = launcher.start(sh("echo early >&2; sleep 1; echo late >&2; exit 7", true),
                               [&ended](const StartResult& end) { ended.set_value(end); });
  EXPECT_EQ(result.status, Status::Running);
  auto end = ended.get_future();
  ASSERT_EQ(end.wait_for(30s), std::future_status::ready);
  const StartResult late = end.get();
  EXPECT_EQ(late.status, Status::Exited);
  EXPECT_EQ(late.exit_code, 7);
  EXPECT_EQ(late.stderr_text, "early\nlate\n");

  // Still running when the late watch is over: in use, not reported.
  auto reported = std::make_shared<std::atomic<bool>>(false);
  auto receiver = std::make_shared<int>(0);
  std::weak_ptr<int> held = receiver;
  EXPECT_EQ(SystemLauncher(200ms, 500ms)
                .start(sh("sleep 3; exit 1"), [reported, receiver](const StartResult&) { *reported = true; })
                .status,
            Status::Running);
  receiver.reset();
  for (int i = 0; i < 200 && !held.expired(); ++i) std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(held.expired()) << "the receiver is let go";
  EXPECT_FALSE(*reported);
}

// Ended, or a zombie left to a parent that is not this process.
bool gone(int pid) {
  // Reads pid, name and state from /proc/<pid>/stat; a missing file or a failed read counts as
  // gone.
  std::ifstream stat(std::filesystem::path("/proc") / std::to_string(pid) / "stat");
  std::string id, name, state;
  return !(stat >> id >> name >> state) || state == "Z";
}

TEST(SystemLauncher, OutputOfAQueryThatEndsWithinTheQueryWindow) {
  SystemLauncher launcher;
  // Only stdout is returned; what goes to stderr is dropped.
  EXPECT_EQ(launcher.output_of(sh("echo remmina.desktop; echo noise >&2")), "remmina.desktop\n");
  // A nonzero exit gives nullopt even though output was written.
  EXPECT_EQ(launcher.output_of(sh("echo partial; exit 1")), std::nullopt);
  EXPECT_EQ(launcher.output_of(Program{"tdw-no-such-program", {}}), std::nullopt);

  // Too slow: given up when the window closes, with what it started.
  test::ScratchDir dir;
  auto pid_file = dir / "pid";
  // The background sleep's parent is the shell, not this test process, which is why gone() accepts
  // a zombie as well as a missing entry.
  EXPECT_EQ(SystemLauncher(200ms, 1s, 1s).output_of(sh("sleep 30 & echo $! > '" + pid_file.string() + "'; wait")),
            std::nullopt);
  int pid = 0;
  std::ifstream(pid_file) >> pid;
  ASSERT_GT(pid, 0);
  for (int i = 0; i < 100 && !gone(pid); ++i) std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(gone(pid));
}

} // namespace
} // namespace tdw::launch
