#pragma once

// Carries out what the user asked of tdw on the command line
// (command_line.h) and gives the exit status:
//   0  done: the usage shown, the list printed, the URL handed over
//   1  it failed: German lines on standard error say why (the application
//      knows no such device or has no device list, it cannot be started or
//      does not answer, a server of the list could not be read)
//   2  misuse: what is wrong, then the usage, on standard error

namespace tdw::helper {

int runCommand(int argc, const char* const* argv);

} // namespace tdw::helper
