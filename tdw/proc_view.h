#pragma once

// tdw's one view of the processes: the /proc that it reads. That /proc may
// have been mounted for another pid namespace than tdw's own (a terminal's
// command `unshare --pid --fork` without --mount-proc), which numbers every
// process otherwise; so tdw takes every id from it, its own parent too,
// never from the system calls that number them in tdw's namespace
// (getppid()), and compares only ids of that one view. The launch script
// names its process in the same view: it reads /proc/self/stat.

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "process_stat.h"

namespace tdw::helper {

// What tdw reads of the processes: the kernel's view in /proc, or a table
// that a test fills, where an id goes to another process between two reads
// as it does only in a race.
class ProcessReader {
 public:
  virtual ~ProcessReader() = default;
  // The line of /proc/PID/stat; none once the process is gone, or where it
  // cannot be read.
  virtual std::optional<ProcessStat> stat(pid_t pid) const = 0;
  // The file that `pid` runs, links resolved; none where it cannot be read
  // (gone meanwhile, another user's).
  virtual std::optional<std::string> program(pid_t pid) const = 0;
  // Its words as /proc/PID/cmdline holds them, each ended by a NUL: a
  // process that the shell forked has those of the shell that forked it.
  virtual std::optional<std::string> command_line(pid_t pid) const = 0;
  // Its id in its own pid namespace, the last of the ids that the line
  // "NSpid:" of /proc/PID/status gives (whichever namespace /proc was
  // mounted for): 1 for the first process of a namespace.
  virtual std::optional<pid_t> innermost_id(pid_t pid) const = 0;
  // tdw's own parent, now (/proc/self/stat); none where /proc does not
  // show tdw.
  virtual std::optional<pid_t> own_parent() const = 0;
};

// The kernel's view.
const ProcessReader& processes_in_proc();

// A process's id in its own pid namespace from the text of its
// /proc/PID/status: the last of the ids on the line "NSpid:", which names
// it in each namespace from the one /proc was mounted for inwards; none
// where there is no such line (a kernel before 4.1) or no number ends it.
std::optional<pid_t> innermost_id_in(std::string_view status);

} // namespace tdw::helper
