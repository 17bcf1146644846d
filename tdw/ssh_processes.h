#pragma once

// Which processes are ssh, and which ssh the stored password is for.
//
// The launch script runs one ssh to reach the device (for the key copy,
// ssh-copy-id runs it). That ssh may start others: one for each jump host
// (ProxyJump runs "ssh -W …" as its proxy command, itself with a jump host
// of its own for a chain) or whatever a ProxyCommand runs. They inherit the
// launch's environment, tdw as their askpass program too, and ask first,
// for the jump host's login. The stored password is the device's, and goes
// only to the ssh that has no ssh above it.
//
// tdw goes by the ancestry, not by the "user@host" that a question names:
// two servers behind one address (a jump host and the device on one
// machine, ports apart) ask in the same words, and HostName, HostKeyAlias
// or a User in the user's ssh configuration change the name that ssh shows
// from the one the launch gave it.

#include <sys/types.h>

namespace tdw::helper {

// Whether the program that `pid` runs is an ssh: its file (links resolved)
// is named "ssh", wherever it lies; a file replaced or removed while it
// runs, as an upgrade does, still counts.
bool runs_ssh(pid_t pid);

// Whether an ssh started `caller`, at any depth: a process above it runs
// an ssh by its program file, or, where that cannot be read (another
// user's), by the name the kernel gives the process. A process above it
// that cannot be looked at at all ends the search: the parent of a process
// that is gone meanwhile tells nothing.
bool started_by_another_ssh(pid_t caller);

} // namespace tdw::helper
