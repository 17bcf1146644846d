#include "launch/system_launcher.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "support/scratch_dir.h"

namespace tdw::launch {
namespace {

using namespace std::chrono_literals;
using Status = StartResult::Status;

Program sh(std::string script, bool capture = false) { return Program{"/bin/sh", {"-c", std::move(script)}, capture}; }

TEST(SystemLauncher, JudgesTheStartByExitWithinTheWindow) {
  SystemLauncher launcher(5s);

  auto ok = launcher.start(sh("exit 0"));
  EXPECT_EQ(ok.status, Status::Exited);
  EXPECT_TRUE(ok.ok());

  auto failed = launcher.start(sh("echo 'no such scheme' >&2; exit 4", true));
  EXPECT_EQ(failed.status, Status::Exited);
  EXPECT_EQ(failed.exit_code, 4);
  EXPECT_EQ(failed.stderr_text, "no such scheme\n");
  EXPECT_FALSE(failed.ok());

  auto killed = launcher.start(sh("kill -TERM $$"));
  EXPECT_EQ(killed.exit_code, 128 + SIGTERM);
  EXPECT_FALSE(killed.ok());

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
  auto result = SystemLauncher(200ms).start(sh("echo $$ > '" + pid_file.string() + "'; sleep 1.5", true));
  EXPECT_EQ(result.status, Status::Running);
  EXPECT_TRUE(result.ok());

  int pid = 0;
  for (int i = 0; i < 100 && pid == 0; ++i) {
    std::ifstream(pid_file) >> pid;
    if (pid == 0) std::this_thread::sleep_for(50ms);
  }
  ASSERT_GT(pid, 0);
  // A zombie would keep its /proc entry: it disappears only once reaped.
  auto proc = std::filesystem::path("/proc") / std::to_string(pid);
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

} // namespace
} // namespace tdw::launch
