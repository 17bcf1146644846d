#pragma once

// Carries out what the user asked of tdw on the command line
// (command_line.h) and gives the exit status:
//   0  done: the usage shown, the list printed, the URL handed over
//   1  it failed: one German line on standard error says why
//   2  misuse: the usage on standard error

namespace tdw::helper {

int runCommand(int argc, const char* const* argv);

} // namespace tdw::helper
