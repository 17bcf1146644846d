/*
 * Checks the argument words and the zsh launch script that ssh_script writes, by comparing them
 * word for word or line by line with fixed expectations. launch_to builds an SshLaunch for a host
 * with an optional user and port, and lines_of splits a script into lines. Each test varies
 * Settings and the launch's copy_key, remote_command and askpass fields, then looks at which
 * options, exports, subshell lines and closing lines appear and in what order.
 */
#include "launch/ssh_script.h"

#include <gtest/gtest.h>

#include <sstream>

namespace tdw::launch {
namespace {

using Words = std::vector<std::string>;

// The EXPECT makes a script without a final newline fail the test; getline drops the empty piece
// after that newline, so "a\nb\n" gives two lines.
std::vector<std::string> lines_of(const std::string& text) {
  EXPECT_TRUE(text.ends_with('\n'));
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Port 22 is the default, so cases that leave the port out expect no -p word.
SshLaunch launch_to(std::string host, std::optional<std::string> user = std::nullopt, Port port = 22) {
  SshLaunch launch;
  launch.title = "SSH – nas";
  launch.host = std::move(host);
  launch.user = std::move(user);
  launch.port = port;
  return launch;
}

TEST(SshArgs, WordsInOrder) {
  Settings plain;
  // Turned off so the plain cases show no StrictHostKeyChecking option; full keeps the default,
  // which the expectations show to be on.
  plain.ssh_accept_new_host_keys = false;
  Settings full;
  // Extra args are split as a shell would split them: 'jump host' becomes the single word jump
  // host, without the quotes.
  full.ssh_extra_args = "-A -J 'jump host'";

  struct Case {
    const char* name;
    Settings settings;
    SshLaunch launch;
    Words expected;
  };
  SshLaunch copy = launch_to("100.64.0.7", "root", 2222);
  copy.copy_key = true;
  Settings controls = plain;
  // The two literals join into one string; the expected word keeps the printable characters but
  // drops the control bytes inside the quoted value.
  controls.ssh_extra_args = "-o 'SetEnv=T=a\x1b]0;x\x07" "b'";
  SshLaunch command = launch_to("h");
  command.remote_command = "uptime -p";
  // Word order: -p only when the port is not 22, then the host key option, then the extra args
  // (left out for ssh-copy-id), then user@host, and last the remote command as one word; an empty
  // user is treated like no user.
  const Case cases[] = {
      {"port 22, no user", plain, launch_to("100.64.0.7"), {"100.64.0.7"}},
      {"empty user counts as none", plain, launch_to("h", ""), {"h"}},
      {"port first", plain, launch_to("h", "admin", 2222), {"-p", "2222", "admin@h"}},
      {"host key option, extra words, target",
       full,
       launch_to("fd7a::7", "admin"),
       {"-o", "StrictHostKeyChecking=accept-new", "-A", "-J", "jump host", "admin@fd7a::7"}},
      {"ssh-copy-id gets no extra words",
       full,
       copy,
       {"-p", "2222", "-o", "StrictHostKeyChecking=accept-new", "root@100.64.0.7"}},
      {"remote command as one word", plain, command, {"h", "uptime -p"}},
      {"no control characters", controls, launch_to("h"), {"-o", "SetEnv=T=a]0;xb", "h"}},
  };
  for (const auto& c : cases) EXPECT_EQ(ssh_args(c.settings, c.launch), c.expected) << c.name;
}

// ssh is not the script's last word: the window stays open with ssh's
// message when ssh itself failed or was ended by SIGTERM or SIGKILL, and
// closes with ssh's status otherwise.
TEST(SshScript, PlainLaunchWaitsForAKeyOnlyWhenSshFailed) {
  Settings settings;
  settings.ssh_extra_args = "-A";
  // The user contains a space, so the expected ssh line quotes user@host as one shell word.
  auto lines = lines_of(ssh_script(settings, launch_to("100.64.0.7", "jörg m", 2222)));
  // The second line clears aliases, functions and traps and resets options before the script's own
  // commands run. The third deletes the script file ($0), and the fourth sets the window title
  // with an escape sequence. After ssh, status 255 or 143 (128+SIGTERM) or 137 (128+SIGKILL) keeps
  // the window open until a key is read; any other status exits at once with ssh's status.
  const Words expected = {
      "#!/bin/zsh",
      "'builtin' 'emulate' '-R' 'zsh'; 'builtin' 'trap' '-'; 'builtin' 'unalias' '-a'; "
      "'builtin' 'unfunction' '-m' '*'",
      "command rm -f -- \"$0\"",
      "printf '\\e]0;%s\\a' 'SSH – nas'",
      "/usr/bin/ssh -p 2222 -o StrictHostKeyChecking=accept-new -A 'jörg m@100.64.0.7'",
      "ssh_status=$?",
      "if (( ssh_status == 255 || ssh_status == 143 || ssh_status == 137 )); then",
      "  echo; echo \"ssh wurde mit Status $ssh_status beendet.\"; read -k1 '?Taste drücken zum Schließen …'",
      "fi",
      "exit $ssh_status",
  };
  EXPECT_EQ(lines, expected);
}

TEST(SshScript, BrokerEnvironmentAndCopyKey) {
  Settings settings;
  SshLaunch launch = launch_to("h", "admin");
  launch.title = "SSH-Schlüssel → Bob's Mac";
  launch.copy_key = true;
  // As the expected export shows, the three fields become SSH_ASKPASS, TDW_ASKPASS_SOCKET and
  // TDW_ASKPASS_TOKEN; the program path has a space, so it must come out quoted.
  launch.askpass = AskpassEnv{"/opt/tide well/tdw", "/home/a/.config/Tidewell/run/askpass-42.sock",
                              "0123456789abcdef0123456789abcdef"};
  auto lines = lines_of(ssh_script(settings, launch));
  // Four header lines, the five lines from "(" to ")", and an unconditional key wait, since a key
  // copy has no status check.
  ASSERT_EQ(lines.size(), 11u);
  // A single quote inside the title is written as '\'' which closes the quote, adds an escaped
  // quote and reopens.
  EXPECT_EQ(lines[3], "printf '\\e]0;%s\\a' 'SSH-Schlüssel → Bob'\\''s Mac'");
  // A subshell names its own process id and start time, and the key copy,
  // in the export (the launch tests run it), puts the connect's ssh first
  // on PATH and becomes ssh-copy-id.
  EXPECT_EQ(lines[4], "(");
  EXPECT_TRUE(lines[5].starts_with("  tdw_launch= && read -r tdw_stat </proc/self/stat && ")) << lines[5];
  EXPECT_TRUE(lines[5].ends_with(" ssh-copy-id\"")) << lines[5];
  // ${PATH:+:$PATH} appends the old PATH only when it is set and not empty, so no trailing empty
  // entry, which would mean the current directory, is added.
  EXPECT_EQ(lines[6], "  export PATH=/usr/bin${PATH:+:$PATH}");
  EXPECT_EQ(lines[7],
            "  export SSH_ASKPASS='/opt/tide well/tdw' SSH_ASKPASS_REQUIRE=force "
            "TDW_ASKPASS_SOCKET=/home/a/.config/Tidewell/run/askpass-42.sock "
            "TDW_ASKPASS_TOKEN=0123456789abcdef0123456789abcdef TDW_ASKPASS_LAUNCH=\"$tdw_launch\"");
  // exec replaces the subshell, so the process whose stat was read becomes ssh-copy-id itself.
  EXPECT_EQ(lines[8], "  exec /usr/bin/ssh-copy-id -o StrictHostKeyChecking=accept-new admin@h");
  EXPECT_EQ(lines[9], ")");
  EXPECT_EQ(lines[10], "echo; read -k1 '?Taste drücken zum Schließen …'");

  // A connect's subshell becomes ssh, named as it is.
  launch.copy_key = false;
  lines = lines_of(ssh_script(settings, launch));
  // A connect has no PATH line, so exec moves up to index 7, and the status check and exit lines
  // of the plain script follow the subshell.
  ASSERT_EQ(lines.size(), 14u);
  EXPECT_TRUE(lines[5].ends_with(" $tdw_stat[21]\"")) << lines[5];
  EXPECT_EQ(lines[7], "  exec /usr/bin/ssh -o StrictHostKeyChecking=accept-new admin@h");
  EXPECT_EQ(lines[9], "ssh_status=$?");
  launch.askpass.reset();
  launch.copy_key = true;
  // Without askpass there is no subshell: the four header lines, ssh-copy-id and the key wait.
  EXPECT_EQ(lines_of(ssh_script(settings, launch)).size(), 6u);
}

TEST(SshScript, PathsWithInvalidUtf8AreWrittenWithReplacement) {
  SshLaunch launch = launch_to("h");
  // \xFF cannot start a UTF-8 sequence; the expected export has it replaced by U+FFFD (EF BF BD),
  // and every other byte is kept.
  launch.askpass = AskpassEnv{"/opt/t\xFFw/tdw", "/run/s.sock", "ab"};
  auto lines = lines_of(ssh_script(Settings{}, launch));
  EXPECT_EQ(lines[6], "  export SSH_ASKPASS='/opt/t\xEF\xBF\xBDw/tdw' SSH_ASKPASS_REQUIRE=force "
                      "TDW_ASKPASS_SOCKET=/run/s.sock TDW_ASKPASS_TOKEN=ab TDW_ASKPASS_LAUNCH=\"$tdw_launch\"");
}

} // namespace
} // namespace tdw::launch
