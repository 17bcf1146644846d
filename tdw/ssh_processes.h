#pragma once

// Which processes are ssh, and which ssh the stored password is for.
//
// The launch script runs one ssh to reach the device (for the key copy,
// ssh-copy-id runs it from its shell). That ssh may start others: one for
// each jump host (ProxyJump runs "ssh -W …" as its proxy command, itself
// with a jump host of its own for a chain) or whatever a ProxyCommand runs,
// also one that leaves the tree (setsid -f, a double fork) and is handed to
// init. They inherit the launch's environment, tdw as their askpass program
// too, and ask first, for the jump host's login. The stored password is the
// device's: it goes only to a caller that tdw can show is the ssh that the
// launch runs. The launch names its own process (TDW_ASKPASS_LAUNCH), and
// that ssh is the one whose line of parents reaches that process with no
// other ssh on the way.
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

namespace tdw::helper {

// The launch script's process: its id and when it started (clock ticks
// since boot), which together name it, also after the id was given to
// another process.
struct LaunchProcess {
  pid_t pid = 0;
  std::uint64_t start = 0;
};

// The launch's process as TDW_ASKPASS_LAUNCH gives it, "PID START" in
// decimal; none for any other text.
std::optional<LaunchProcess> launch_process(std::string_view text);

// Whether the program that `pid` runs is an ssh: its file (links resolved)
// is named "ssh", exactly, wherever it lies; a file replaced or removed
// while it runs, as an upgrade does, still counts. sshd, ssh-agent or
// ssh-copy-id (whose process runs a shell) are not ssh.
bool runs_ssh(pid_t pid);

// Whether `caller` is the ssh that `launch` runs: it runs ssh, and going up
// from it parent by parent, tdw reaches the launch's process (its id and
// start time) without passing another ssh; other programs on the way (a
// shell, ssh-copy-id's) do not count. Whatever tdw cannot show answers no:
// a caller that is not ssh, a process on the way whose program cannot be
// read (gone meanwhile, another user's), a line of parents that ends before
// it reaches the launch (at init, for a process that left the tree), a
// parent that started after its child (its id went to another process
// while tdw looked).
bool is_the_launchs_ssh(pid_t caller, const LaunchProcess& launch);

} // namespace tdw::helper
