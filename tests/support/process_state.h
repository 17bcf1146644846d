#pragma once

// A process's state as the kernel shows it in /proc/PID/stat.

#include <sys/types.h>

#include <string>

#include "support/file_text.h"

namespace tdw::test {

// Its state letter: 'R', 'S', 'D', 'T' (stopped), 'Z' (ended and not yet
// reaped), …; '\0' once nothing is left of it. The program's name comes
// before the state, in parentheses, and may hold anything, ") " too: the
// state follows the last ") ".
inline char process_state(pid_t pid) {
  const std::string stat = file_text("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t name_end = stat.rfind(") ");
  return name_end == std::string::npos || name_end + 2 >= stat.size() ? '\0' : stat[name_end + 2];
}

// Field `number` of /proc/PID/stat (from 3 on), read after the last ") "
// that ends the program's name; empty where it cannot be read.
inline std::string process_stat_field(pid_t pid, int number) {
  const std::string stat = file_text("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t name_end = stat.rfind(") ");
  if (name_end == std::string::npos) return {};
  std::size_t at = name_end + 2;
  for (int field = 3; field < number && at != std::string::npos; ++field) {
    at = stat.find(' ', at);
    if (at != std::string::npos) ++at;
  }
  if (at == std::string::npos) return {};
  return stat.substr(at, stat.find(' ', at) - at);
}

// When it started, field 22 (clock ticks since boot).
inline std::string process_start(pid_t pid) { return process_stat_field(pid, 22); }

// Its session's id, field 6, as this process's /proc numbers it.
inline std::string process_session(pid_t pid) { return process_stat_field(pid, 6); }

} // namespace tdw::test
