/*
 * Tests the tailscale command-line wrapper against a fake program kept in the test data directory.
 * It covers finding the executable through a configured value or PATH, reading status, prefs,
 * version and profiles, and turning exit codes, stderr and bad JSON into CoreError details. It
 * also covers timeouts, output limits and the refusal of arguments that look like options. The
 * fake appends each argument list it gets to the log named by TDW_FAKE_TS_LOG, ending each list
 * with a "--" line. The fixture resets the fake's environment around every test, so runs() can
 * compare exact call sequences.
 */
#include "error.h"
#include "support/run_sync.h"
#include "tailscale/child.h"
#include "tailscale/cli.h"
#include "tailscale/locate.h"
#include "support/build_paths.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace tdw::tailscale {
namespace {

using test::failure_of;
using test::run_sync;
using std::chrono::seconds;
namespace fs = std::filesystem;

const std::string kFake = std::string(tdw::test::data_dir()) + "/tailscale/fake-tailscale";

// A missing file reads as empty, which is how runs() shows that the fake never ran.
std::string slurp(const fs::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Each test gets a fresh argument log; the fake reads its settings from the
// environment, which the children inherit.
class TailscaleCli : public ::testing::Test {
protected:
  void SetUp() override {
    // The directory is named after the process id, so test processes running side by side do not
    // share a log; TearDown removes it after each test.
    dir_ = fs::temp_directory_path() / ("tdw-cli-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    log_ = dir_ / "args.log";
    ::setenv("TDW_FAKE_TS_LOG", log_.c_str(), 1);
    ::unsetenv("TDW_FAKE_TS_STATE");
    ::unsetenv("TDW_FAKE_TS_HANG");
  }
  void TearDown() override {
    ::unsetenv("TDW_FAKE_TS_LOG");
    ::unsetenv("TDW_FAKE_TS_STATE");
    ::unsetenv("TDW_FAKE_TS_HANG");
    fs::remove_all(dir_);
  }
  // The argument lists of every run so far, each joined by "|".
  std::vector<std::string> runs() const {
    std::vector<std::string> out;
    std::istringstream lines(slurp(log_));
    std::string line, current;
    bool first = true;
    while (std::getline(lines, line)) {
      if (line == "--") {
        out.push_back(current);
        current.clear();
        first = true;
      } else {
        current += (first ? "" : "|") + line;
        first = false;
      }
    }
    return out;
  }

  Cli cli{kFake};
  fs::path dir_;
  fs::path log_;
};

TEST(TailscaleLocate, ConfiguredPathOrSearch) {
  // Whitespace around the configured value is trimmed, and a blank value behaves like an empty
  // one, which means searching. A configured path that does not exist gives nullopt, and one that
  // exists is taken as it is.
  EXPECT_EQ(locate("  " + kFake + "\n"), kFake);
  EXPECT_EQ(locate(" \t "), locate(""));
  EXPECT_FALSE(locate("/nonexistent/tailscale").has_value());
  EXPECT_EQ(locate(tdw::test::data_dir()), std::string(tdw::test::data_dir())); // any kind of entry counts
}

TEST(TailscaleLocate, PathIsSearchedForAnExecutableFile) {
  const test::ScratchDir scratch;
  auto folder = [&](const std::string& name) {
    fs::create_directories(scratch / name);
    return (scratch / name).string();
  };
  auto place = [](const std::string& dir, fs::perms mode) {
    const fs::path file = fs::path(dir) / "tailscale";
    std::ofstream(file) << "#!/bin/sh\n";
    fs::permissions(file, mode);
  };
  const fs::perms exec = fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read;
  const std::string as_folder = folder("as-folder");
  fs::create_directories(fs::path(as_folder) / "tailscale");
  const std::string not_executable = folder("not-executable");
  place(not_executable, fs::perms::owner_read | fs::perms::owner_write);
  const std::string first = folder("first");
  place(first, exec);
  const std::string second = folder("second");
  place(second, exec);
  const std::string linked = folder("linked");
  fs::create_symlink(fs::path(first) / "tailscale", fs::path(linked) / "tailscale");
  const std::string relative = fs::relative(first, fs::current_path()).string();

  struct Case {
    std::string path;
    std::optional<std::string> found;
  };
  // Cases in order. A directory named tailscale and a non-executable file are passed over for the
  // first executable. Empty entries and a trailing slash are tolerated. A relative entry is
  // skipped. A symlink is returned as its own path, not resolved.
  const Case cases[] = {
      {as_folder + ":" + not_executable + ":" + first + ":" + second, first + "/tailscale"},
      {"::" + second + "/", second + "/tailscale"},
      {relative + ":" + second, second + "/tailscale"}, // never relative to the working directory
      {linked, linked + "/tailscale"},
      {as_folder + ":" + not_executable, std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(find_on_path(c.path, "tailscale"), c.found) << c.path;
}

// After the usual places: when none of them holds the program here, the
// PATH decides. A suite of its own: it skips on a machine with tailscale in
// one of the usual places.
TEST(TailscaleLocateAfterUsualPlaces, PathDecides) {
  const test::ScratchDir scratch;
  const fs::path second = scratch / "second";
  fs::create_directories(second);
  std::ofstream(second / "tailscale") << "#!/bin/sh\n";
  fs::permissions(second / "tailscale", fs::perms::owner_all);
  const std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", "", 1);
  // With PATH emptied, only the built-in places can answer; a hit there means the PATH lookup
  // below cannot be observed.
  const bool usual_place_taken = locate("").has_value();
  ::setenv("PATH", second.c_str(), 1);
  const auto found = locate("");
  ::setenv("PATH", saved.c_str(), 1);
  // The skip comes only after PATH is restored, so later tests see the original value.
  if (usual_place_taken) GTEST_SKIP() << "this machine has tailscale in one of the usual places";
  EXPECT_EQ(found, (second / "tailscale").string());
}

TEST_F(TailscaleCli, StatusPrefsVersionProfiles) {
  const Status status = run_sync(cli.status());
  EXPECT_EQ(status.backend_state, "Running");
  EXPECT_EQ(status.peer.size(), 2u);

  ::setenv("TDW_FAKE_TS_STATE", "logged_out", 1);
  // With this state set, the fake reports a client that needs a login.
  EXPECT_EQ(run_sync(cli.status()).backend_state, "NeedsLogin");

  EXPECT_EQ(run_sync(cli.prefs()).control_url, "https://hs.example.org");
  EXPECT_TRUE(run_sync(cli.version()).starts_with("1.76.6\n  tailscale commit:"));
  EXPECT_EQ(run_sync(cli.profiles()).size(), 2u);
  // Both status calls appear, in call order, followed by the prefs, version and profile listing
  // commands.
  EXPECT_EQ(runs(), (std::vector<std::string>{"status|--json", "status|--json", "debug|prefs", "version", "switch|--list"}));
}

TEST_F(TailscaleCli, StatusFailures) {
  struct Case {
    std::vector<std::string> emit;
    std::string detail;
  };
  // Run through a wrapper that makes "status --json" print what the case says.
  const fs::path wrapper = dir_ / "wrapper";
  // emit takes stdout, stderr and an exit code. Valid JSON is read even when the exit code is 1.
  // Unparsable output with exit 1 gives the trimmed stderr as the detail. A JSON type error gives
  // the reader's message with its position, even when the exit code is 0.
  const Case cases[] = {
      // Valid JSON from a program that exits non-zero is still read.
      {{"{\"BackendState\":\"Stopped\"}", "", "1"}, ""},
      {{"not json", "failed to connect to local tailscaled\\n", "1"}, "failed to connect to local tailscaled"},
      {{"{\"Peer\":{\"k\":{\"Online\":1}}}", "", "0"}, "invalid type: integer `1`, expected a boolean at line 1 column 24"},
  };
  for (const auto& c : cases) {
    // The single quotes keep each JSON text as one shell word. The fake expands backslash escapes
    // such as \n itself.
    std::ofstream(wrapper) << "#!/bin/sh\nexec " << kFake << " emit '" << c.emit[0] << "' '" << c.emit[1] << "' "
                           << c.emit[2] << "\n";
    fs::permissions(wrapper, fs::perms::owner_all);
    if (c.detail.empty()) {
      EXPECT_EQ(run_sync(Cli(wrapper).status()).backend_state, "Stopped");
    } else {
      const CoreError e = failure_of(Cli(wrapper).status());
      EXPECT_EQ(e.kind(), ErrorKind::Tailscale);
      EXPECT_EQ(e.detail(), c.detail);
    }
  }
}

TEST_F(TailscaleCli, RunAndRunOk) {
  // run reports exit code 3 as success false and keeps raw bytes: the octal escape \0377 arrives
  // as the byte 0xFF.
  const RunOutput raw = run_sync(cli.run({"emit", "out\\0377\\n", "err\\n", "3"}, seconds(5)));
  EXPECT_FALSE(raw.success);
  EXPECT_EQ(raw.out, "out\xFF\n");
  EXPECT_EQ(raw.err, "err\n");

  EXPECT_EQ(run_sync(cli.run_ok({"emit", "line\\n"}, seconds(5))), "line\n");
  // run_ok returns text in which an invalid byte becomes the UTF-8 replacement character EF BF BD.
  EXPECT_EQ(run_sync(cli.run_ok({"emit", "a\\0377b"}, seconds(5))), "a\xEF\xBF\xBD" "b");

  // The failure detail is the trimmed stderr. When stderr is blank it is the trimmed stdout, and
  // when both are empty it is empty.
  const std::pair<std::vector<std::string>, std::string> failing[] = {
      {{"emit", " out \\n", " denied \\n", "1"}, "denied"},
      {{"emit", " out \\n", " \\n", "1"}, "out"},
      {{"emit", "", "", "1"}, ""},
  };
  for (const auto& [args, detail] : failing) {
    const CoreError e = failure_of(cli.run_ok(args, seconds(5)));
    EXPECT_EQ(e.kind(), ErrorKind::Tailscale);
    EXPECT_EQ(e.detail(), detail);
  }
  EXPECT_EQ(failure_of(cli.run_ok({"emit", "", "", "1"}, seconds(5))).message(), "Tailscale: ");
}

TEST_F(TailscaleCli, StartFailures) {
  // A directory fails to start with code 13 and a missing file with code 2. The detail names the
  // path first and ends with the German text of the code.
  for (const std::string& path : {std::string(tdw::test::data_dir()), std::string("/nonexistent/tailscale")}) {
    const CoreError e = failure_of(Cli(path).run({"status"}, seconds(5)));
    EXPECT_EQ(e.kind(), ErrorKind::Tailscale);
    EXPECT_TRUE(e.detail().starts_with(path + " konnte nicht gestartet werden: ")) << e.detail();
    EXPECT_TRUE(e.detail().ends_with(path == tdw::test::data_dir() ? "Keine Berechtigung (Code 13)"
                                                              : "Datei oder Ordner nicht gefunden (Code 2)"))
        << e.detail();
  }
}

TEST_F(TailscaleCli, TimeOutKillsTheChild) {
  const fs::path pid_file = dir_ / "pid";
  ::setenv("TDW_FAKE_TS_HANG", pid_file.c_str(), 1);
  const auto start = std::chrono::steady_clock::now();
  // The fake hangs and writes its pid to pid_file. With a one-second limit, the call must fail
  // well within five seconds.
  const CoreError e = failure_of(cli.run({"status", "--json"}, seconds(1)));
  EXPECT_LT(std::chrono::steady_clock::now() - start, seconds(5));
  EXPECT_EQ(e.message(), "Tailscale: `tailscale status --json` antwortet nicht");

  const pid_t pid = std::stoi(slurp(pid_file));
  bool gone = false;
  for (int i = 0; i < 200 && !gone; ++i) {
    // ESRCH from kill with signal 0 means no such process exists any more, which needs the child
    // to be both killed and reaped. The loop waits up to 200 × 10 ms.
    gone = ::kill(pid, 0) != 0 && errno == ESRCH; // killed and reaped
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(gone);
}

TEST_F(TailscaleCli, TooMuchOutputIsAnError) {
  const CoreError e = failure_of(cli.run({"flood"}, seconds(20)));
  // The fake's flood output passes the wrapper's 64 MiB limit, and the error names the command.
  EXPECT_EQ(e.detail(), "`tailscale flood` liefert mehr als 64 MiB Ausgabe");
}

// Output of megabytes (a large tailnet's status) is read whole, through
// more than one pipe's worth; output up to the limit is read, one byte more
// is an error.
TEST(ChildOutput, MegabytesAreReadWholeUpToTheLimit) {
  // run_child with an explicit limit. Three million bytes take many pipe buffers. Exactly the
  // limit is accepted, one byte more throws, and empty output is fine.
  const auto output = [](std::size_t bytes, std::size_t limit) {
    return run_sync(run_child(kFake, {"bytes", std::to_string(bytes)}, seconds(20), limit));
  };
  const ChildOutput big = output(3'000'001, 4'000'000);
  EXPECT_TRUE(big.success);
  EXPECT_EQ(big.out, std::string(3'000'001, 'x'));
  EXPECT_EQ(output(200'000, 200'000).out.size(), 200'000u);
  EXPECT_THROW(output(200'001, 200'000), ChildOutputTooLarge);
  EXPECT_EQ(output(0, 10).out, "");
}

TEST_F(TailscaleCli, PingAndDeviceCommands) {
  const PingResult direct = run_sync(cli.ping("100.64.0.1"));
  EXPECT_TRUE(direct.ok);
  EXPECT_EQ(direct.path, "direct");
  // The fake's ping output is parsed as in the parser tests; a reply printed as 1.204s reads as
  // 1204 ms.
  EXPECT_EQ(direct.latency_ms, 11.0);

  const PingResult slow = run_sync(cli.ping("fd7a:115c:a1e0::7"));
  EXPECT_EQ(slow.path, "derp");
  EXPECT_EQ(slow.latency_ms, 1204.0);

  const PingResult none = run_sync(cli.ping("atlas.tail.example.org."));
  EXPECT_FALSE(none.ok);
  EXPECT_EQ(none.raw, "timeout waiting for ping reply\ntimeout waiting for ping reply\nno reply");

  // A target with a colon is put in brackets before the trailing colon, and an IPv4 address is
  // not. set_running(false) runs "down" and set_running(true) runs "up".
  run_sync(cli.send_file("/home/u/report.pdf", "fd00::5"));
  run_sync(cli.send_file("/home/u/report.pdf", "100.64.0.1"));
  run_sync(cli.switch_profile("7f02"));
  run_sync(cli.set_running(false));
  run_sync(cli.set_running(true));
  // The unknown profile still runs the fake, which is why "switch|zzzz" appears in the log; the
  // detail comes from its output.
  EXPECT_EQ(failure_of(cli.switch_profile("zzzz")).detail(), "no profile matching \"zzzz\"");

  EXPECT_EQ(runs(), (std::vector<std::string>{
                        "ping|--c|3|--timeout|3s|100.64.0.1",
                        "ping|--c|3|--timeout|3s|fd7a:115c:a1e0::7",
                        "ping|--c|3|--timeout|3s|atlas.tail.example.org.",
                        "file|cp|/home/u/report.pdf|[fd00::5]:",
                        "file|cp|/home/u/report.pdf|100.64.0.1:",
                        "switch|7f02",
                        "down",
                        "up",
                        "switch|zzzz",
                    }));
}

TEST_F(TailscaleCli, ArgumentsThatWouldReadAsOptionsAreRefused) {
  // Each rejected target gives NotFound. A file or profile argument starting with "-" gives
  // Tailscale. The empty runs() below shows that no process started for any of them.
  for (const char* address : {"--socket=/tmp/x", "-h", "", "host name", "a..b", "x;rm -rf", "-leading.example"}) {
    EXPECT_EQ(failure_of(cli.ping(address)).kind(), ErrorKind::NotFound) << address;
    EXPECT_EQ(failure_of(cli.send_file("/f", address)).kind(), ErrorKind::NotFound) << address;
  }
  EXPECT_EQ(failure_of(cli.send_file("--verbose", "100.64.0.1")).kind(), ErrorKind::Tailscale);
  EXPECT_EQ(failure_of(cli.switch_profile("--help")).kind(), ErrorKind::Tailscale);
  EXPECT_TRUE(runs().empty());

  // An IPv6 zone suffix and underscores or hyphens in host names are accepted.
  EXPECT_TRUE(is_valid_target("fe80::1%eth0"));
  EXPECT_TRUE(is_valid_target("my_host-1.tail.example.org"));
}

} // namespace
} // namespace tdw::tailscale
