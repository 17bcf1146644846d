// Device names, SSH users and addresses chosen by someone else (a Headscale
// server, a shared configuration) on their way into the launch script, the
// terminal's title and the copyable SSH command, checked with the real shells.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "error.h"
#include "launch/connect.h"
#include "launch/ssh_launch.h"
#include "support/engine_harness.h"
#include "support/launch_fakes.h"
#include "support/program_run.h"
#include "support/scratch_dir.h"
#include "util.h"

namespace tdw::launch {
namespace {

constexpr std::string_view kHostileKey = "hs/1";

// zsh as a user's start-up files may set it up: "=cmd" expansion is on by
// default, MAGIC_EQUAL_SUBST extends it to "x==cmd" and "x=a:=cmd".
const std::vector<std::vector<std::string>> kShells = {{"/bin/sh", "-c"},
                                                       {"/usr/bin/zsh", "-f", "-o", "magicequalsubst", "-c"}};

// The words as printf '%s\0' prints them.
std::string nul_separated(const std::vector<std::string>& words) {
  std::string out;
  for (const auto& word : words) out += word + '\0';
  return out;
}

std::vector<std::string> script_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class HostileNames : public ::testing::Test {
 protected:
  HostileNames() {
    engine_.cache = dir_ / "cache";
    engine_.settings_.terminal = TerminalApp::Ghostty;
    engine_.settings_.ssh_accept_new_host_keys = false;
  }

  Device& device_named(const std::string& name) {
    engine_.devices.clear();
    Device device;
    device.key = std::string(kHostileKey);
    device.name = name;
    device.ipv4 = "100.64.0.7";
    engine_.devices.push_back(device);
    return engine_.devices.front();
  }

  // Connects by SSH and returns the script handed to the terminal.
  std::string launch_script() {
    connect(engine_, kHostileKey, ConnectKind::Ssh, std::nullopt, false);
    std::ifstream in(engine_.recorder.started.back().args.at(1));
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // What the script prints when zsh runs it with printf in place of ssh: the
  // title sequence, then every word handed to ssh.
  std::string script_output(const std::string& script) {
    std::string text = script;
    const std::string ssh = "\n/usr/bin/ssh ";
    const std::size_t at = text.find(ssh);
    EXPECT_NE(at, std::string::npos);
    if (at == std::string::npos) return {}; // never ssh to the device for real
    text.replace(at, ssh.size(), "\nprintf '%s\\0' ");
    const auto path = dir_ / "script.zsh";
    std::ofstream(path) << text;
    return output_of({"/usr/bin/zsh", "-f", "-o", "magicequalsubst", path.string()});
  }

  // What the program writes to standard output.
  std::string output_of(const std::vector<std::string>& argv) const {
    return test::run_program(argv.front(), {argv.begin() + 1, argv.end()}, {"PATH=/usr/bin:/bin"}, dir_.path()).out;
  }

  std::string run_in(const std::vector<std::string>& shell, const std::string& script) const {
    std::vector<std::string> argv = shell;
    argv.push_back(script);
    return output_of(argv);
  }

  test::ScratchDir dir_;
  test::FakeEngine engine_;
};

TEST_F(HostileNames, ReachShellsAsOneLiteralWordAndTerminalsWithoutControls) {
  struct Case {
    std::string text;
    std::string shown; // in titles: without control characters
    bool usable;       // as SSH user or address (else refused)
  };
  const Case cases[] = {
      {"=sh", "=sh", true},
      {"~root", "~root", true},
      {"a\x1b]2;x\x07" "b", "a]2;xb", false},
      {"line\nbreak", "linebreak", false},
      {"$(id)", "$(id)", true},
      {"`id`", "`id`", true},
      {"-rf", "-rf", false},
      {"opt==sh", "opt==sh", true},
      {"PATH=a:=sh", "PATH=a:=sh", true},
      {"c1\xC2\x9B" "31m", "c131m", false},
      {"del\x7F", "del", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The quoted word, as an argument and as an exported value.
    const std::string quoted = util::shell_quote(c.text);
    for (const auto& shell : kShells) {
      EXPECT_EQ(run_in(shell, "printf '%s\\0' " + quoted), nul_separated({c.text})) << shell[0];
      EXPECT_EQ(run_in(shell, "export V=" + quoted + "; printf '%s\\0' \"$V\""), nul_separated({c.text})) << shell[0];
    }

    // As the device's name: the terminal's title, without control characters.
    device_named(c.text);
    const std::string script = launch_script();
    for (const auto& line : script_lines(script)) EXPECT_EQ(util::without_controls(line), line);
    EXPECT_EQ(script_output(script), "\x1b]0;SSH – " + c.shown + "\x07" + nul_separated({"100.64.0.7"}));

    // As the SSH user, then as the address: one literal word in the script and
    // in the copyable command, or refused before anything is written.
    for (const bool as_user : {true, false}) {
      Device& device = device_named("nas");
      std::string target = c.text;
      if (as_user) {
        device.meta.ssh_user = c.text;
        target += "@100.64.0.7";
      } else {
        device.ipv4.reset();
        device.dns_name = c.text;
      }
      const std::size_t started = engine_.recorder.started.size();
      if (!c.usable) {
        const std::string refusal =
            as_user ? "Ungültiger Benutzername" : "Nicht gefunden: Gerät hat keine gültige Adresse";
        EXPECT_EQ(test::error_text([&] { connect(engine_, kHostileKey, ConnectKind::Ssh, std::nullopt, false); }), refusal);
        EXPECT_EQ(test::error_text([&] { ssh_command(engine_, kHostileKey); }), refusal);
        EXPECT_EQ(engine_.recorder.started.size(), started);
        continue;
      }
      EXPECT_EQ(script_output(launch_script()), "\x1b]0;SSH – nas\x07" + nul_separated({target}));
      const std::string command = ssh_command(engine_, kHostileKey);
      for (const auto& shell : kShells) {
        EXPECT_EQ(run_in(shell, "ssh() { printf '%s\\0' \"$@\"; }; " + command), nul_separated({target}))
            << shell[0] << ": " << command;
      }
    }
  }
}

} // namespace
} // namespace tdw::launch
