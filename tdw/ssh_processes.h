#pragma once

// Which processes are ssh, and which ssh the stored password is for.
//
// The launch script names one process of its own in TDW_ASKPASS_LAUNCH,
// by its id and start time, as the /proc that tdw reads numbers it
// (proc_view.h). The stored password is the device's: it goes only to a
// caller that tdw can show to be the ssh that the launch runs to reach the
// device. The other ssh that a launch may bring along inherit its
// environment, tdw as their askpass program too, and ask first: one for
// each jump host (ProxyJump runs "ssh -W …", itself with a jump host of its
// own for a chain), whatever a ProxyCommand runs, also one that leaves the
// tree (setsid -f, a double fork), or one that anything else below the
// launch starts. tdw knows the launch's kind by the name.
//
// A connect ("PID START"): the named process is the device's ssh itself;
// the script's subshell names itself and then becomes ssh. The caller gets
// the stored password when it is that process (the id and the start time)
// and runs ssh, and is still tdw's parent once tdw has looked. No line of
// parents counts: every other ssh, wherever the kernel has put it, is
// another process.
//
// The key copy ("PID START ssh-copy-id"): the named process is
// ssh-copy-id's shell, which runs ssh several times, from itself and from
// subshells of it. The caller gets the stored password when it runs ssh
// and, going up from it parent by parent, tdw reaches the named process
// passing only ssh-copy-id's own processes, which run its program with its
// words (the shell's subshells): no other ssh, no program of anyone else's.
// Each process's program is read before it is compared with the launch, so
// the named process runs no ssh either. An orphan goes to its nearest
// ancestor that is a child subreaper, else to the first process of its
// namespace: ssh-copy-id's shell is no subreaper (fork clears the mark and
// no shell sets it), and tdw refuses one that is its namespace's first
// process, or whose id in its namespace it cannot read. So an ssh that
// leaves the tree lands above the named process, where its line of parents
// does not reach it, or below an ssh that it passes.
//
// tdw goes by the processes, not by the "user@host" that a question names:
// two servers behind one address (a jump host and the device on one
// machine, ports apart) ask in the same words, and HostName, HostKeyAlias
// or a User in the user's ssh configuration change the name that ssh shows
// from the one the launch gave it.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "proc_view.h"

namespace tdw::helper {

enum class LaunchKind { Connect, KeyCopy };

// The launch's process: its id and when it started (clock ticks since
// boot), which together name it, also after the id was given to another
// process; and what the launch runs.
struct LaunchProcess {
  pid_t pid = 0;
  std::uint64_t start = 0;
  LaunchKind kind = LaunchKind::Connect;
};

// The launch's process as TDW_ASKPASS_LAUNCH gives it: "PID START" in
// decimal, PID above 0, for a connect, followed by " ssh-copy-id" for the
// key copy; none for any other text.
std::optional<LaunchProcess> launch_process(std::string_view text);

// Whether the program that `pid` runs is an ssh: its file (links resolved)
// is named "ssh", exactly, wherever it lies; a file replaced or removed
// while it runs, as an upgrade does, still counts. sshd, ssh-agent or
// ssh-copy-id (whose process runs a shell) are not ssh.
bool runs_ssh(pid_t pid, const ProcessReader& processes = processes_in_proc());

// Whether `caller`, tdw's parent as `processes` numbers it, is the ssh that
// `launch` runs, by the rule of the launch's kind (above). Whatever tdw
// cannot show answers no: a caller that is not ssh, a process whose
// program or words cannot be read, a line of parents that ends before it
// reaches the launch, a parent that started after its child or that
// changed between its reads (its id went to another process while tdw
// looked), a caller that is no longer tdw's parent afterwards.
bool is_the_launchs_ssh(pid_t caller, const LaunchProcess& launch,
                        const ProcessReader& processes = processes_in_proc());

} // namespace tdw::helper
