#pragma once

#include <optional>
#include <string>

#include "launch/launcher.h"
#include "models.h"

namespace tdw::launch {

// How the chosen terminal application runs a launch script.
struct TerminalStart {
  // The application's name in the texts shown to the user.
  std::string app_name;
  // None when the application does not exist on this system.
  std::optional<Program> program;
};

// The custom terminal command, trimmed; empty when none is set.
std::string custom_terminal_command(const Settings& settings);

// The terminal start for the settings' terminal and the script's path.
// "Terminal" is the system's terminal emulator (x-terminal-emulator, else the
// first installed of a list of common ones); a custom command runs under
// /bin/sh -c with the quoted script path in place of "{script}" (or appended).
TerminalStart terminal_start(const Settings& settings, const std::string& script_path);

} // namespace tdw::launch
