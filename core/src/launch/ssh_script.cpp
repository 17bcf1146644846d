#include "launch/ssh_script.h"
#include "utf8.h"

#include <string>
#include <string_view>

#include "askpass/protocol.h"
#include "util.h"

namespace tdw::launch {
namespace {

std::string quoted_path(const std::filesystem::path& path) { return util::shell_quote(util::utf8_lossy(path.native())); }

// zsh reads the user's .zshenv before the script, which may set what ssh
// needs (SSH_AUTH_SOCK, say) and is kept for that. What it set of the
// shell itself (options such as ERR_EXIT or KSH_ARRAYS, traps, aliases,
// functions) is undone first, so that every line after this one runs as
// written: an alias or a function of exit, exec or read changes none of
// them, and the lines after ssh and the wait for a key stand. The options
// and traps go first: a ZERR trap or ERR_EXIT would end the script where
// unfunction finds nothing to remove. zsh reads a line before it runs it,
// so every word of this one is quoted, which no alias (a global one
// neither) replaces, and `builtin` runs the shell's own commands rather
// than functions of their names.
constexpr std::string_view kShellAsItIs =
    "'builtin' 'emulate' '-R' 'zsh'; 'builtin' 'trap' '-'; 'builtin' 'unalias' '-a'; "
    "'builtin' 'unfunction' '-m' '*'";

// The script removes itself with the rm program, never with zsh's own
// (zsh/files may have made it a builtin): the first process that the
// script starts, also where a terminal's command starts the script's
// children in a process namespace of their own (unshare --pid without
// --fork), whose first process it then is; once it has ended, that
// namespace takes no other process, and ssh does not start there. So ssh
// is never a namespace's first process, which ignores every signal from
// inside its namespace that it has no handler for: tdw, below ssh, could
// not end it before it sent an empty answer.
constexpr std::string_view kRemoveItself = "command rm -f -- \"$0\"";

// Where there is the broker, a subshell names its own process, exports the
// broker's coordinates and then becomes ssh (exec): for a connect, ssh
// itself is the named process, with the same id and start time, and the
// stored password goes to it alone (tdw/ssh_processes.h). The key copy's
// subshell becomes ssh-copy-id, whose shell runs ssh from its own processes;
// the word after the start time says so. The name is the subshell's id and
// start time, the first field and field 22 of /proc/self/stat, which it
// opens itself, the latter counted after the last ") " that ends the
// program's name; empty where the file cannot be read. The subshell ends as
// ssh ended, which the script's next lines see.
std::string named_line(bool copy_key) {
  return "  tdw_launch= && read -r tdw_stat </proc/self/stat && "
         "tdw_stat=(${tdw_stat%% *} ${(s: :)tdw_stat##*\\) }) && tdw_launch=\"$tdw_stat[1] $tdw_stat[21]" +
         (copy_key ? " " + std::string(askpass::kKeyCopyLaunch) : std::string()) + "\"";
}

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
  script += std::string(kShellAsItIs) + "\n";
  script += std::string(kRemoveItself) + "\n";
  // The title is printed between the terminal's own ESC and BEL; a control
  // character of a device's name would end it and start a command of its own.
  script += "printf '\\e]0;%s\\a' " + util::shell_quote(util::without_controls(launch.title)) + "\n";
  const std::string words = join_quoted(ssh_args(settings, launch));
  const std::string program = launch.copy_key ? "/usr/bin/ssh-copy-id " : "/usr/bin/ssh ";
  if (launch.askpass) {
    script += "(\n";
    script += named_line(launch.copy_key) + "\n";
    // ssh-copy-id runs the first ssh on PATH: the one that a connect runs
    // comes first, the user's other folders behind it.
    if (launch.copy_key) script += "  export PATH=/usr/bin${PATH:+:$PATH}\n";
    script += "  export SSH_ASKPASS=" + quoted_path(launch.askpass->helper) + " SSH_ASKPASS_REQUIRE=force " +
              std::string(askpass::kSocketEnv) + "=" + quoted_path(launch.askpass->socket) + " " +
              std::string(askpass::kTokenEnv) + "=" + util::shell_quote(launch.askpass->token) + " " +
              std::string(askpass::kLaunchEnv) + "=\"$tdw_launch\"\n";
    script += "  exec " + program + words + "\n";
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
