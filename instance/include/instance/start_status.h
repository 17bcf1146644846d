#pragma once

// How a start of the application ends when it does not run, as its exit
// status, and the German lines that say why. The application prints them;
// tdw, which starts it with its output on /dev/null, reads the status and
// prints the same line.

#include <string>

namespace tdw::instance {

// Another instance runs but did not take or answer the message
// (noAnswerText says which).
inline constexpr int kExitNoAnswer = 1;
// The graphical session (DISPLAY, WAYLAND_DISPLAY) could not be opened.
inline constexpr int kExitNoGraphicalSession = 69;

// The line for a graphical session that could not be opened, naming the
// session from this process's environment (which a started application
// inherits): "Tidewell kann die grafische Sitzung nicht öffnen (DISPLAY=:99)."
std::string noGraphicalSessionText();

} // namespace tdw::instance
