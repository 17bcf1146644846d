/*
 * Tests launch_ssh, which writes a private script into cache/launch and starts a terminal on it,
 * as well as purge_launch_folder's age limit and ssh_command's copyable command. SshLaunchTest
 * gives a FakeEngine a scratch cache and a fixed title, host and user. Each test then checks the
 * folder's modes, the script's name and content, and the Program the engine's recorder got.
 * SshCommandTest keeps one device under "hs/7" and changes its fields to reach each part of the
 * command and each refusal.
 */
#include "launch/ssh_launch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "error.h"
#include "support/launch_fakes.h"
#include "support/scoped_env.h"
#include "support/scratch_dir.h"

namespace tdw::launch {
namespace {

namespace fs = std::filesystem;
using test::FakeEngine;

// Uses lstat so a symbolic link reports its own mode, and masks with 07777 to keep the permission,
// setuid, setgid and sticky bits.
unsigned mode_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// A folder that does not exist gives an empty list instead of throwing.
std::vector<fs::path> entries(const fs::path& dir) {
  std::vector<fs::path> out;
  if (fs::exists(dir)) {
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path());
  }
  return out;
}

// "ssh-", 12 lower-case hexadecimal digits, ".command".
bool is_script_name(std::string_view name) {
  constexpr std::string_view kHex = "0123456789abcdef";
  // 4 + 12 + 8 characters make up the 24 required. Only lower-case hex digits may appear in the
  // middle.
  if (name.size() != 24 || !name.starts_with("ssh-") || !name.ends_with(".command")) return false;
  return name.substr(4, 12).find_first_not_of(kHex) == std::string_view::npos;
}

// A command that ends with the script path (quoted when `quoted`) in `dir`.
bool ends_with_script(std::string_view command, std::string_view head, const fs::path& dir, bool quoted = false) {
  // For `quoted`, "xterm -e '/c/launch/ssh-0123456789ab.command'" must start with "xterm -e
  // '/c/launch/" and end with "'". What lies between must be a script name.
  std::string q = quoted ? "'" : "";
  std::string start = std::string(head) + q + dir.string() + "/";
  if (!command.starts_with(start) || !command.ends_with(q)) return false;
  command.remove_prefix(start.size());
  command.remove_suffix(q.size());
  return is_script_name(command);
}

std::string read_launch_file(const fs::path& path) {
  std::stringstream text;
  text << std::ifstream(path).rdbuf();
  return text.str();
}

class SshLaunchTest : public ::testing::Test {
 protected:
  SshLaunchTest() {
    engine_.cache = dir_ / "cache";
    launch_.title = "SSH – nas";
    launch_.host = "100.64.0.7";
    launch_.user = "admin";
  }

  fs::path launch_dir() const { return engine_.cache / "launch"; }

  // Returns the CoreError's message, or "(launched)" when launch_ssh did not throw.
  std::string launch_error(const Settings& settings) {
    try {
      launch_ssh(engine_, settings, launch_, "nas");
    } catch (const CoreError& e) {
      return e.message();
    }
    return "(launched)";
  }

  test::ScratchDir dir_;
  FakeEngine engine_;
  SshLaunch launch_;
};

TEST_F(SshLaunchTest, WritesPrivateScriptAndStartsTerminal) {
  Settings settings;
  settings.terminal = TerminalApp::Ghostty;
  auto outcome = launch_ssh(engine_, settings, launch_, "nas");
  EXPECT_EQ(outcome.description, "SSH zu nas in Ghostty geöffnet");

  // Both the folder and the single script in it are owner-only, 0700.
  EXPECT_EQ(mode_of(launch_dir()), 0700u);
  auto files = entries(launch_dir());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(is_script_name(files[0].filename().string())) << files[0];
  EXPECT_EQ(mode_of(files[0]), 0700u);
  // The file holds exactly what ssh_script produces for the same settings and launch.
  EXPECT_EQ(read_launch_file(files[0]), ssh_script(settings, launch_));

  ASSERT_EQ(engine_.recorder.started.size(), 1u);
  EXPECT_EQ(engine_.recorder.started[0], (Program{"ghostty", {"-e", files[0].string()}, false}));
}

TEST_F(SshLaunchTest, LaunchFolderGetsMode0700AndMustNotBeALink) {
  fs::create_directories(launch_dir());
  // A folder that already exists with mode 0777 is narrowed back to 0700 on the next launch.
  fs::permissions(launch_dir(), fs::perms::all);
  launch_ssh(engine_, Settings{}, launch_, "nas");
  EXPECT_EQ(mode_of(launch_dir()), 0700u);

  fs::remove_all(launch_dir());
  fs::create_directories(dir_ / "elsewhere");
  fs::create_directory_symlink(dir_ / "elsewhere", launch_dir());
  // A symbolic link in place of the launch folder is refused with ENOTDIR, and nothing is written
  // into the folder it points to.
  EXPECT_EQ(launch_error(Settings{}), "Ist kein Ordner (Code 20)");
  EXPECT_TRUE(entries(dir_ / "elsewhere").empty());
}

TEST_F(SshLaunchTest, TerminalPrograms) {
  // The system terminal is the first emulator found on PATH.
  test::ScratchDir bin;
  // Both xterm and konsole are on PATH, but konsole is chosen, so the candidate order decides the
  // pick.
  for (const char* name : {"xterm", "konsole"}) {
    std::ofstream(bin / name) << "#!/bin/sh\n";
    fs::permissions(bin / name, fs::perms::owner_all);
  }
  // PATH is restored right after the launch so that the later starts do not depend on the scratch
  // folder.
  std::string saved_path = std::getenv("PATH");
  ::setenv("PATH", bin.path().c_str(), 1);
  launch_ssh(engine_, Settings{}, launch_, "nas");
  ::setenv("PATH", saved_path.c_str(), 1);

  Settings custom;
  custom.terminal = TerminalApp::Custom;
  // The surrounding spaces are trimmed and {script} is replaced by the script's path. The command
  // runs through /bin/sh -c.
  custom.terminal_custom_command = "  alacritty --title x -e {script} ";
  EXPECT_EQ(launch_ssh(engine_, custom, launch_, "nas").description, "SSH zu nas in Terminal geöffnet");
  // Without {script}, the path is appended after a space.
  custom.terminal_custom_command = "foot";
  launch_ssh(engine_, custom, launch_, "nas");

  auto& started = engine_.recorder.started;
  ASSERT_EQ(started.size(), 3u);
  EXPECT_EQ(started[0].path, "konsole");
  ASSERT_EQ(started[0].args.size(), 2u);
  EXPECT_EQ(started[0].args[0], "-e");
  const std::string script = started[0].args[1];
  EXPECT_TRUE(script.starts_with(launch_dir().string() + "/ssh-"));

  ASSERT_EQ(started[1].path, "/bin/sh");
  ASSERT_EQ(started[1].args.size(), 2u);
  EXPECT_EQ(started[1].args[0], "-c");
  EXPECT_TRUE(ends_with_script(started[1].args[1], "alacritty --title x -e ", launch_dir())) << started[1].args[1];
  EXPECT_TRUE(ends_with_script(started[2].args[1], "foot ", launch_dir())) << started[2].args[1];
}

TEST_F(SshLaunchTest, CustomScriptPathIsQuoted) {
  // The space in the cache path forces the script path into single quotes in the shell command.
  engine_.cache = dir_ / "my cache";
  Settings custom;
  custom.terminal = TerminalApp::Custom;
  custom.terminal_custom_command = "xterm -e {script}";
  launch_ssh(engine_, custom, launch_, "nas");
  const std::string& command = engine_.recorder.started.at(0).args.at(1);
  EXPECT_TRUE(ends_with_script(command, "xterm -e ", launch_dir(), true)) << command;
}

TEST_F(SshLaunchTest, FailedStartsRemoveTheScript) {
  Settings settings;
  // No start results are queued for iTerm and Warp, yet both are refused with the "installiert?"
  // message.
  for (auto app : {TerminalApp::ITerm, TerminalApp::Warp}) {
    settings.terminal = app;
    EXPECT_EQ(launch_error(settings), std::string(app == TerminalApp::ITerm ? "iTerm" : "Warp") +
                                          " konnte nicht gestartet werden. Ist die App installiert?");
  }
  settings.terminal = TerminalApp::Terminal;
  // An exit with status 1 and a failed exec are both start failures, and every failed start leaves
  // the launch folder empty.
  engine_.recorder.results.push_back(StartResult::exited(1));
  EXPECT_EQ(launch_error(settings), "Terminal konnte nicht gestartet werden. Ist die App installiert?");
  engine_.recorder.results.push_back(StartResult::not_started({ENOENT, std::system_category()}));
  settings.terminal = TerminalApp::Ghostty;
  EXPECT_EQ(launch_error(settings), "Ghostty konnte nicht gestartet werden. Ist die App installiert?");
  EXPECT_TRUE(entries(launch_dir()).empty());
}

TEST_F(SshLaunchTest, EmptyCustomCommandFailsBeforeAnyScriptIsWritten) {
  Settings custom;
  custom.terminal = TerminalApp::Custom;
  // A whitespace-only command is refused before the folder gets a script or any program is
  // started.
  custom.terminal_custom_command = " \t ";
  EXPECT_EQ(launch_error(custom), "Kein eigener Terminal-Befehl hinterlegt (Einstellungen › Verbindungen)");
  EXPECT_TRUE(entries(launch_dir()).empty());
  EXPECT_TRUE(engine_.recorder.started.empty());
}

// ssh-copy-id keeps its temporary files in ~/.ssh: a copy-key launch makes
// the folder as ssh makes it when it is missing, and leaves one that is there
// as it is. A plain SSH launch does not touch it.
TEST_F(SshLaunchTest, CopyingTheKeyMakesTheSshFolderOfTheHome) {
  fs::create_directories(dir_ / "home");
  test::ScopedEnv home("HOME", (dir_ / "home").string());
  const fs::path ssh_dir = dir_ / "home/.ssh";

  // A plain launch leaves ~/.ssh absent.
  launch_ssh(engine_, Settings{}, launch_, "nas");
  EXPECT_FALSE(fs::exists(ssh_dir));

  launch_.copy_key = true;
  launch_ssh(engine_, Settings{}, launch_, "nas");
  EXPECT_EQ(mode_of(ssh_dir), 0700u);

  // An existing folder with mode 0750 keeps that mode. Only a folder the launch makes itself gets
  // 0700.
  fs::permissions(ssh_dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  launch_ssh(engine_, Settings{}, launch_, "nas");
  EXPECT_EQ(mode_of(ssh_dir), 0750u);

  // A folder kept elsewhere behind a link is the user's own arrangement.
  fs::remove(ssh_dir);
  fs::create_directories(dir_ / "dotfiles/ssh");
  fs::create_directory_symlink(dir_ / "dotfiles/ssh", ssh_dir);
  // A ~/.ssh that is a link to a folder elsewhere is accepted, and the fourth terminal start goes
  // ahead.
  launch_ssh(engine_, Settings{}, launch_, "nas");
  EXPECT_EQ(engine_.recorder.started.size(), 4u);
}

// A ~/.ssh that cannot be made ends the copy-key launch with the system's
// error, named as the folder's, before any script is written or terminal
// started.
TEST_F(SshLaunchTest, AnSshFolderThatCannotBeMadeStopsTheCopyBeforeTheTerminal) {
  std::ofstream(dir_ / "plain-file") << "x";
  fs::create_directories(dir_ / "home-with-file");
  std::ofstream(dir_ / "home-with-file/.ssh") << "x";
  struct Case {
    const char* what;
    fs::path home;
    const char* message;
  };
  const Case cases[] = {
      {"home folder missing", dir_ / "gone",
       "Ordner ~/.ssh nicht angelegt: Datei oder Ordner nicht gefunden (Code 2)"},
      {"home is a file", dir_ / "plain-file", "Ordner ~/.ssh nicht angelegt: Ist kein Ordner (Code 20)"},
      {".ssh is a file", dir_ / "home-with-file", "Ordner ~/.ssh nicht angelegt: Ist kein Ordner (Code 20)"},
  };
  // Each case fails with a Config error whose message is "Ordner ~/.ssh nicht angelegt: " followed
  // by the system error text.
  launch_.copy_key = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ScopedEnv home("HOME", c.home.string());
    try {
      launch_ssh(engine_, Settings{}, launch_, "nas");
      ADD_FAILURE() << "launched";
    } catch (const CoreError& e) {
      EXPECT_EQ(e.kind(), ErrorKind::Config);
      EXPECT_EQ(e.message(), c.message);
    }
  }
  EXPECT_TRUE(engine_.recorder.started.empty());
  EXPECT_TRUE(entries(launch_dir()).empty());
  // A missing home folder is not created just to hold .ssh.
  EXPECT_FALSE(fs::exists(dir_ / "gone"));
}

TEST(PurgeLaunchFolder, RemovesEntriesFrom601SecondsOn) {
  test::ScratchDir dir;
  const auto now = fs::file_time_type::clock::now();
  struct Entry {
    const char* name;
    std::chrono::milliseconds age;
    bool kept;
  };
  using std::chrono::milliseconds;
  // Names do not matter, only age. 600.9 s is kept and 601 s is removed, so the limit falls
  // between the two.
  const Entry cases[] = {{"ssh-aaaaaaaaaaaa.command", milliseconds(600'000), true},
                         {"almost", milliseconds(600'900), true},
                         {"ssh-bbbbbbbbbbbb.command", milliseconds(601'000), false},
                         {"any-name.txt", milliseconds(7'200'000), false},
                         {"fresh", milliseconds(0), true}};
  for (const auto& c : cases) {
    std::ofstream(dir / c.name) << "x";
    fs::last_write_time(dir / c.name, now - c.age);
  }
  purge_launch_folder(dir.path(), now);
  for (const auto& c : cases) EXPECT_EQ(fs::exists(dir / c.name), c.kept) << c.name;

  // A folder that does not exist is not an error.
  purge_launch_folder(dir / "missing", now); // no folder: nothing happens
}

class SshCommandTest : public ::testing::Test {
 protected:
  SshCommandTest() {
    Device device;
    device.key = "hs/7";
    device.name = "nas";
    device.ipv4 = "100.64.0.7";
    engine_.devices.push_back(device);
  }
  Device& device() { return engine_.devices.front(); }
  std::string error(std::string_view key = "hs/7") {
    try {
      ssh_command(engine_, key);
    } catch (const CoreError& e) {
      return e.message();
    }
    return "(built)";
  }
  FakeEngine engine_;
};

TEST_F(SshCommandTest, BuildsCopyableCommand) {
  engine_.settings_.ssh_accept_new_host_keys = false;
  device().meta.ssh_user = "pi";
  device().meta.ssh_port = 2200;
  // A stored port becomes "-p 2200" and the stored user is put before '@'.
  EXPECT_EQ(ssh_command(engine_, "hs/7"), "ssh -p 2200 pi@100.64.0.7");

  // With accept-new on, "-o StrictHostKeyChecking=accept-new" comes before the extra arguments. An
  // empty device user falls back to the default user. Without IPv4 the IPv6 address is used,
  // without brackets.
  engine_.settings_.ssh_accept_new_host_keys = true;
  engine_.settings_.ssh_extra_args = "-J 'jump host'";
  engine_.settings_.ssh_default_user = "fallback";
  device().meta.ssh_user = "";
  device().meta.ssh_port.reset();
  device().ipv4.reset();
  device().ipv6 = "fd7a::7";
  EXPECT_EQ(ssh_command(engine_, "hs/7"),
            "ssh -o StrictHostKeyChecking=accept-new -J 'jump host' fallback@fd7a::7");
}

TEST_F(SshCommandTest, Failures) {
  EXPECT_EQ(error("hs/8"), "Nicht gefunden: Gerät hs/8");
  device().ipv4.reset();
  // Without IPv4, IPv6 or a DNS name the device has no address. A DNS name starting with '-' is
  // refused like one that is not valid.
  EXPECT_EQ(error(), "Nicht gefunden: Keine Adresse");
  device().dns_name = "-oProxyCommand=touch /tmp/x";
  EXPECT_EQ(error(), "Nicht gefunden: Gerät hat keine gültige Adresse");
  device().dns_name = "nas.tail.ts.net";
  // A user starting with '-' is refused even though the address is valid.
  device().meta.ssh_user = "-oProxyCommand=x";
  EXPECT_EQ(error(), "Ungültiger Benutzername");
}

} // namespace
} // namespace tdw::launch
