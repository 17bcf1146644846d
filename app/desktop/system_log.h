#pragma once

#include <string>

namespace tdw::app {

// Writes one line to the system log (syslog) and to standard error.
void logLine(const std::string& line);

} // namespace tdw::app
