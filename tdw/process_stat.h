#pragma once

// What the kernel says of a process in /proc/PID/stat: its parent, and when
// it started (clock ticks since boot, field 22), which with the process id
// names one process, also after the id was given to another one.

#include <sys/types.h>

#include <cstdint>
#include <optional>

namespace tdw::helper {

struct ProcessStat {
  pid_t parent = 0;
  std::uint64_t start = 0;
};

// None once nothing is left of the process, or when it cannot be read.
std::optional<ProcessStat> process_stat(pid_t pid);

} // namespace tdw::helper
