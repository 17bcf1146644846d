/*
 * Sends each line to syslog as "tidewell" with the process id, then echoes it to standard error.
 */
#include "desktop/system_log.h"

#include <syslog.h>

#include <cstdio>

namespace tdw::app {

void logLine(const std::string& line) {
  openlog("tidewell", LOG_PID, LOG_USER);
  syslog(LOG_WARNING, "%s", line.c_str());
  closelog();
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

} // namespace tdw::app
