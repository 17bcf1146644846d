#include "launch/ssh_script.h"
#include "utf8.h"

#include <string>
#include <string_view>

#include "askpass/protocol.h"
#include "util.h"

namespace tdw::launch {
namespace {

std::string quoted_path(const std::filesystem::path& path) { return util::shell_quote(util::utf8_lossy(path.native())); }

// The launch's process, as the password helper finds it among the parents
// of the ssh that asks, is a subshell that the script forks for ssh (or
// ssh-copy-id) and that waits for it: one that no orphan can be handed to.
// An orphan goes to its nearest ancestor that is a child subreaper, else to
// process 1 of its namespace. The script itself may be either: the mark
// survives the exec of a terminal's command, and a command may start the
// script as the first process of a namespace. The subshell is neither:
// fork clears the mark and zsh never sets it; and where a command has the
// script's children start a namespace, its process 1 is the script's first
// child, rm at the latest, and once that has ended the namespace takes no
// other process. So an ssh that leaves the tree never lands below the named
// process.
// The subshell names itself: its id and its start time, the first field
// and field 22 of /proc/self/stat, which the subshell opens itself, the
// latter counted after the last ") " that ends the program's name. With
// zsh's own options, split at blanks and by the builtins, whatever the
// user's .zshenv set (options, IFS, aliases), so that the words are counted
// from 1; empty where the file cannot be read.
constexpr std::string_view kLaunchLine =
    R"zsh(  emulate zsh -c 'tdw_launch= && builtin read -r s </proc/self/stat && )zsh"
    R"zsh(s=(${s%% *} ${(s: :)s##*\) }) && tdw_launch="$s[1] $s[21]"')zsh";

constexpr std::string_view kKeyPrompt = "read -k1 '?Taste drücken zum Schließen …'";

// A terminal closes its window when its program ends. When ssh itself failed
// (255: refused, unreachable, login refused) or was ended by SIGTERM (143:
// the password helper ends it rather than let it send an empty answer, and
// has said why) or, where it held out against that, by SIGKILL (137), its
// message stays until a key is pressed; any other status is the end of the
// session and closes the window, with ssh's status as the script's.
std::string after_ssh() {
  std::string text = "ssh_status=$?\n";
  text += "if (( ssh_status == 255 || ssh_status == 143 || ssh_status == 137 )); then\n";
  text += "  echo; echo \"ssh wurde mit Status $ssh_status beendet.\"; " + std::string(kKeyPrompt) + "\n";
  text += "fi\n";
  text += "exit $ssh_status\n";
  return text;
}

} // namespace

std::vector<std::string> ssh_args(const Settings& settings, const SshLaunch& launch) {
  std::vector<std::string> words;
  if (launch.port != 22) {
    words.push_back("-p");
    words.push_back(std::to_string(launch.port));
  }
  if (settings.ssh_accept_new_host_keys) {
    words.push_back("-o");
    words.push_back("StrictHostKeyChecking=accept-new");
  }
  if (!launch.copy_key) {
    for (auto& word : util::split_args(settings.ssh_extra_args)) words.push_back(std::move(word));
  }
  if (launch.user && !launch.user->empty()) {
    words.push_back(*launch.user + "@" + launch.host);
  } else {
    words.push_back(launch.host);
  }
  if (launch.remote_command) words.push_back(*launch.remote_command);
  // A terminal runs the script: no word may carry ESC, BEL or a line break.
  for (auto& word : words) word = util::without_controls(word);
  return words;
}

std::string join_quoted(const std::vector<std::string>& words) {
  std::string out;
  for (const auto& word : words) {
    if (!out.empty()) out += ' ';
    out += util::shell_quote(word);
  }
  return out;
}

std::string ssh_script(const Settings& settings, const SshLaunch& launch) {
  std::string script = "#!/bin/zsh\n";
  script += "rm -f -- \"$0\"\n";
  // The title is printed between the terminal's own ESC and BEL; a control
  // character of a device's name would end it and start a command of its own.
  script += "printf '\\e]0;%s\\a' " + util::shell_quote(util::without_controls(launch.title)) + "\n";
  const std::string words = join_quoted(ssh_args(settings, launch));
  const std::string program = launch.copy_key ? "/usr/bin/ssh-copy-id " : "/usr/bin/ssh ";
  if (launch.askpass) {
    // ssh is not the subshell's last command, which zsh would run in the
    // subshell's own process: the subshell stays ssh's parent, and ends
    // with ssh's status.
    script += "(\n";
    script += std::string(kLaunchLine) + "\n";
    script += "  export SSH_ASKPASS=" + quoted_path(launch.askpass->helper) + " SSH_ASKPASS_REQUIRE=force " +
              std::string(askpass::kSocketEnv) + "=" + quoted_path(launch.askpass->socket) + " " +
              std::string(askpass::kTokenEnv) + "=" + util::shell_quote(launch.askpass->token) + " " +
              std::string(askpass::kLaunchEnv) + "=\"$tdw_launch\"\n";
    script += "  " + program + words + "\n";
    script += "  exit $?\n";
    script += ")\n";
  } else {
    script += program + words + "\n";
  }
  if (launch.copy_key) {
    script += "echo; " + std::string(kKeyPrompt) + "\n";
  } else {
    script += after_ssh();
  }
  return script;
}

} // namespace tdw::launch
