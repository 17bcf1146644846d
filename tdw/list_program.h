#pragma once

// `tdw list` is carried out by the program tdw-list (list/main.cpp), which
// takes tdw's place in the process, with its output and exit status. It lies
// beside tdw in the build tree and in the "tidewell" folder of the program
// library folder (libexec) when installed.

namespace tdw::helper {

// Never returns when tdw-list runs; else says why on standard error and
// gives the exit status 1.
int runListProgram();

} // namespace tdw::helper
