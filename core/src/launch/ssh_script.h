#pragma once

// The words handed to ssh and the zsh script that a terminal runs for one SSH
// launch.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "models.h"

namespace tdw::launch {

// Where SSH's askpass helper finds the broker, and the one-time token.
struct AskpassEnv {
  std::filesystem::path helper;
  std::filesystem::path socket;
  std::string token;
};

struct SshLaunch {
  std::optional<AskpassEnv> askpass;
  std::string title;
  std::string host;
  std::optional<std::string> user;
  std::optional<std::string> remote_command;
  Port port = 22;
  // Install the user's public key with ssh-copy-id instead of opening a shell.
  bool copy_key = false;
};

// The words after the program name, unquoted: "-p PORT" unless 22, the
// host-key option, the extra arguments (not for ssh-copy-id), the target and
// the remote command, each without control characters.
std::vector<std::string> ssh_args(const Settings& settings, const SshLaunch& launch);

// The complete launch script. It first undoes what the user's .zshenv set
// of the shell itself, deletes itself, sets the window title (without
// control characters) and runs ssh (waiting for a key press when ssh itself
// failed) or ssh-copy-id (then waits for a key press). Where there are the
// broker's coordinates, a subshell names its own process (process id and
// start time), exports them and becomes ssh or ssh-copy-id.
std::string ssh_script(const Settings& settings, const SshLaunch& launch);

// The words quoted for the shell and joined by single blanks.
std::string join_quoted(const std::vector<std::string>& words);

} // namespace tdw::launch
