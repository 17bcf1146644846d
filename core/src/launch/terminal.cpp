/*
 * Decides how the launch script is started for the chosen terminal setting. Ghostty gets a fixed
 * program, and Terminal the first installed of a list of emulators. iTerm and Warp get no program,
 * so their start fails in the caller. A custom setting runs the user's command through /bin/sh,
 * with the quoted script path put in place of every "{script}" or appended at the end.
 */
#include "launch/terminal.h"

#include <array>
#include <string_view>

#include "launch/program_path.h"
#include "launch/text.h"
#include "util.h"

namespace tdw::launch {
namespace {

struct Emulator {
  std::string_view program;
  std::string_view run_flag; // empty: the command follows the options directly
};

// Debian's alternative first, then common emulators in this order.
constexpr std::array<Emulator, 7> kEmulators = {{
    {"x-terminal-emulator", "-e"},
    {"gnome-terminal", "--"},
    {"konsole", "-e"},
    {"xfce4-terminal", "-x"},
    {"kitty", ""},
    {"alacritty", "-e"},
    {"xterm", "-e"},
}};

Program emulator_program(const std::string& script_path) {
  // Defaults to the first entry, so a program is returned even when no emulator is found.
  const Emulator* chosen = &kEmulators.front();
  for (const auto& emulator : kEmulators) {
    if (is_installed(emulator.program)) {
      chosen = &emulator;
      break;
    }
  }
  // With none installed the start of the first fails and is reported.
  Program program{std::string(chosen->program), {}, false};
  // The script path comes right after the flag, as in "gnome-terminal -- PATH". For kitty, whose
  // flag is empty, it is simply "kitty PATH".
  if (!chosen->run_flag.empty()) program.args.emplace_back(chosen->run_flag);
  program.args.push_back(script_path);
  return program;
}

} // namespace

std::string custom_terminal_command(const Settings& settings) {
  return std::string(util::trim(settings.terminal_custom_command));
}

TerminalStart terminal_start(const Settings& settings, const std::string& script_path) {
  switch (settings.terminal) {
    case TerminalApp::Terminal: return {"Terminal", emulator_program(script_path)};
    case TerminalApp::Ghostty: return {"Ghostty", Program{"ghostty", {"-e", script_path}, false}};
    case TerminalApp::ITerm: return {"iTerm", std::nullopt};
    case TerminalApp::Warp: return {"Warp", std::nullopt};
    case TerminalApp::Custom: break;
  }
  // Reached only for Custom, or for a value the switch does not list.
  std::string command = custom_terminal_command(settings);
  std::string quoted = util::shell_quote(script_path);
  // Example: "term -e {script}" becomes "term -e 'PATH'", and "term -e" without the placeholder
  // becomes the same.
  if (command.find("{script}") != std::string::npos) {
    command = replace_all(std::move(command), "{script}", quoted);
  } else {
    command += " " + quoted;
  }
  return {"Terminal", Program{"/bin/sh", {"-c", std::move(command)}, false}};
}

} // namespace tdw::launch
