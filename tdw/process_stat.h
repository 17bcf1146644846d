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
// The ids are those of the pid namespace that /proc was mounted for, which
// need not be tdw's own.
std::optional<ProcessStat> process_stat(pid_t pid);

// tdw's own, /proc/self/stat: its parent as that /proc numbers it; none
// where that /proc does not show tdw.
std::optional<ProcessStat> own_process_stat();

} // namespace tdw::helper
