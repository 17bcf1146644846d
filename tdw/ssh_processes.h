#pragma once

// Which processes are ssh, and which ssh the stored password is for.
//
// The launch script runs one ssh to reach the device (for the key copy,
// ssh-copy-id runs it from its shell). That ssh may start others: one for
// each jump host (ProxyJump runs "ssh -W …" as its proxy command, itself
// with a jump host of its own for a chain) or whatever a ProxyCommand runs,
// also one that leaves the tree (setsid -f, a double fork). They inherit
// the launch's environment, tdw as their askpass program too, and ask
// first, for the jump host's login. The stored password is the device's:
// it goes only to a caller that tdw can show is the ssh that the launch
// runs. The launch names a process of its own (TDW_ASKPASS_LAUNCH), a
// subshell that runs ssh and that no orphan can be handed to (it is no
// child subreaper and no process 1 of a namespace), and that ssh is the
// one whose line of parents reaches that process with no other ssh on the
// way. An ssh that left the tree is handed to a subreaper among the
// processes above it, or to process 1 of its namespace, never to the named
// process: its line of parents then either passes the ssh that started it
// (a subreaper below that ssh) or does not reach the named process.
//
// tdw goes by the processes, not by the "user@host" that a question names:
// two servers behind one address (a jump host and the device on one
// machine, ports apart) ask in the same words, and HostName, HostKeyAlias
// or a User in the user's ssh configuration change the name that ssh shows
// from the one the launch gave it.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "process_stat.h"

namespace tdw::helper {

// The launch's process: its id and when it started (clock ticks since
// boot), which together name it, also after the id was given to another
// process.
struct LaunchProcess {
  pid_t pid = 0;
  std::uint64_t start = 0;
};

// The launch's process as TDW_ASKPASS_LAUNCH gives it, "PID START" in
// decimal, PID above 0; none for any other text.
std::optional<LaunchProcess> launch_process(std::string_view text);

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
  // tdw's own parent, now.
  virtual pid_t own_parent() const = 0;
};

// The kernel's view.
const ProcessReader& processes_in_proc();

// Whether the program that `pid` runs is an ssh: its file (links resolved)
// is named "ssh", exactly, wherever it lies; a file replaced or removed
// while it runs, as an upgrade does, still counts. sshd, ssh-agent or
// ssh-copy-id (whose process runs a shell) are not ssh.
bool runs_ssh(pid_t pid, const ProcessReader& processes = processes_in_proc());

// Whether `caller`, tdw's parent, is the ssh that `launch` runs: it runs
// ssh, and going up from it parent by parent, tdw reaches the launch's
// process (its id and start time) without passing another ssh (also one
// whose file was replaced meanwhile); other programs on the way (a shell,
// ssh-copy-id's) do not count; and the caller is still tdw's parent
// afterwards, so the line read was tdw's own. Whatever tdw cannot show
// answers no: a caller that is not ssh, a process on the way whose program
// cannot be read, a line of parents that ends before it reaches the launch,
// a parent that started after its child or that changed between its reads
// (its id went to another process while tdw looked), a launch named as
// process 1, to which every orphan of its namespace goes.
bool is_the_launchs_ssh(pid_t caller, const LaunchProcess& launch,
                        const ProcessReader& processes = processes_in_proc());

} // namespace tdw::helper
