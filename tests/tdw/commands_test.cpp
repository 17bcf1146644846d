// The built tdw's commands as a user runs them, through a link in a bin
// folder of its own, the way the settings install it: the device list of
// demo mode, a device action handed to a running application over its
// socket, and the application started beside tdw when none runs.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "support/build_paths.h"
#include "support/program_run.h"
#include "support/scratch_dir.h"

namespace tdw::helper {
namespace {

namespace fs = std::filesystem;

using Finished = test::ProgramRun;

std::string read_file(const fs::path& path) {
  std::stringstream text;
  text << std::ifstream(path).rdbuf();
  return text.str();
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

// A listening Unix socket where the running application keeps its own.
class FakeInstance {
 public:
  explicit FakeInstance(const fs::path& path) : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    listening_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd_, 8) == 0;
  }
  ~FakeInstance() { ::close(fd_); }
  FakeInstance(const FakeInstance&) = delete;
  FakeInstance& operator=(const FakeInstance&) = delete;

  bool listening() const { return listening_; }
  // What the next sender wrote before it closed (the sender has finished).
  std::string next_message() const {
    const int peer = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (peer < 0) return "(nobody connected)";
    std::string message;
    char chunk[512];
    for (ssize_t n; (n = ::recv(peer, chunk, sizeof chunk, 0)) > 0;) message.append(chunk, static_cast<std::size_t>(n));
    ::close(peer);
    return message;
  }

 private:
  const int fd_;
  bool listening_ = false;
};

class TdwCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::mkdir((dir_ / "run").c_str(), 0700), 0);
    fs::create_directories(dir_ / "bin");
    fs::create_symlink(tdw::test::helper_program(), dir_ / "bin" / "tdw");
  }

  // The user's folders in the scratch folder.
  std::vector<std::string> user_env() const {
    std::vector<std::string> env = {"HOME=" + dir_.path().string(), "XDG_CONFIG_HOME=" + (dir_ / "config").string(),
                                    "XDG_CACHE_HOME=" + (dir_ / "cache").string(),
                                    "XDG_RUNTIME_DIR=" + (dir_ / "run").string(), "PATH=/usr/bin:/bin"};
    return env;
  }
  fs::path instance_socket() const { return dir_ / "run" / "app.tidewell.Tidewell.sock"; }

  // Runs `program` with these arguments and exactly this environment; a
  // hanging tdw is killed after a minute.
  Finished run(const fs::path& program, const std::vector<std::string>& args, std::vector<std::string> env) const {
    return test::run_program(program, args, std::move(env), dir_.path());
  }
  Finished tdw(const std::vector<std::string>& args, std::vector<std::string> extra_env = {}) const {
    std::vector<std::string> env = user_env();
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    return run(dir_ / "bin" / "tdw", args, std::move(env));
  }

  tdw::test::ScratchDir dir_;
};

TEST_F(TdwCommands, ListsTheDemonstrationDevices) {
  const Finished r = tdw({"list"}, {"TDW_DEMO=1"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const auto rows = lines(r.out);
  ASSERT_GT(rows.size(), 10u);
  EXPECT_EQ(rows[0], "Name\tIPv4\tStatus\tSystem\tServer");
  const auto has_row = [&](const std::string& row) { return std::find(rows.begin(), rows.end(), row) != rows.end(); };
  // A device with an alias, online, and one offline on the other server.
  EXPECT_TRUE(has_row("Kasse 1 · Café Rösterei\t100.64.0.11\tonline\tLinux\tKunden-Netz")) << r.out;
  EXPECT_TRUE(has_row("lab-win11-test\t100.65.0.33\toffline\tWindows\tLabor")) << r.out;
  for (const std::string& row : rows) {
    EXPECT_EQ(std::count(row.begin(), row.end(), '\t'), 4) << row;
  }
}

TEST_F(TdwCommands, ListWithoutAWorkingCoreSaysWhyOnStandardError) {
  fs::create_directories(dir_ / "config" / "Tidewell");
  std::ofstream(dir_ / "config" / "Tidewell" / "config.json") << "{\"version\": 1, \"servers\": [";
  const Finished broken = tdw({"list"});
  EXPECT_EQ(broken.status, 1);
  EXPECT_EQ(broken.out, "");
  EXPECT_EQ(broken.err, "tdw: JSON: EOF while parsing a list at line 1 column 27\n");

  const Finished no_home = run(dir_ / "bin" / "tdw", {"list"}, {"PATH=/usr/bin:/bin"});
  EXPECT_EQ(no_home.status, 1);
  EXPECT_EQ(no_home.err, "tdw: Kein Konfigurations- oder Cache-Ordner gefunden (HOME nicht gesetzt?)\n");
}

TEST_F(TdwCommands, ActionsGoToTheRunningApplicationAsUrls) {
  const FakeInstance app(instance_socket());
  ASSERT_TRUE(app.listening());
  const struct {
    std::vector<std::string> args;
    std::string url;
  } cases[] = {
      {{"ssh", "nas"}, "tidewell://ssh/nas"},
      {{"vnc", "kasse-01"}, "tidewell://vnc/kasse-01"},
      {{"rdp", "100.64.0.3"}, "tidewell://rdp/100.64.0.3"},
      {{"web", "Kasse 1 · Café"}, "tidewell://web/Kasse%201%20%C2%B7%20Caf%C3%A9"},
      // A device key holds a "/": it cannot be a path segment.
      {{"sftp", "kunden/6"}, "tidewell://sftp?device=kunden%2F6"},
      // Nothing in a name ends the line or adds a parameter.
      {{"ssh", "a\nopen?x=1&y#z"}, "tidewell://ssh/a%0Aopen%3Fx%3D1%26y%23z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const Finished r = tdw(c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_EQ(app.next_message(), c.url + "\n");
  }
}

// With no application running, tdw starts the program beside it (a stand-in
// here, in a folder with a copy of tdw) with the URL and returns once it
// has it.
TEST_F(TdwCommands, StartsTheApplicationWhenNoneRuns) {
  const fs::path folder = dir_ / "program";
  fs::create_directories(folder);
  fs::copy_file(tdw::test::helper_program(), folder / "tdw");
  fs::remove(dir_ / "bin" / "tdw");
  fs::create_symlink(folder / "tdw", dir_ / "bin" / "tdw");
  const fs::path seen = dir_ / "seen";
  std::ofstream(folder / "tidewell") << "#!/bin/sh\n"
                                        "echo \"$@\" >'" << seen.string() << "'\n"
                                        "echo 'Ausgabe der Anwendung'\n"
                                        "exit \"${FAKE_STATUS:-0}\"\n";
  fs::permissions(folder / "tidewell", fs::perms::owner_all);
  fs::permissions(folder / "tdw", fs::perms::owner_all);

  const Finished started = tdw({"vnc", "kasse-01"});
  EXPECT_EQ(started.status, 0) << started.err;
  EXPECT_EQ(started.out + started.err, "") << "the application's output is not tdw's";
  EXPECT_EQ(read_file(seen), "tidewell://vnc/kasse-01\n");

  const Finished failing = tdw({"ssh", "nas"}, {"FAKE_STATUS=3"});
  EXPECT_EQ(failing.status, 1);
  EXPECT_EQ(failing.err, "tdw: Tidewell wurde beim Start mit Status 3 beendet.\n");

  fs::remove(folder / "tidewell");
  const Finished missing = tdw({"ssh", "nas"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "tdw: Tidewell läuft nicht, und im Programmordner fehlt das Programm (" +
                             (folder / "tidewell").string() + ").\n");
}

} // namespace
} // namespace tdw::helper
