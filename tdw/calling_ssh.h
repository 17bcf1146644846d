#pragma once

// Ending the ssh that runs tdw as its askpass program, for when tdw has no
// password to give it. ssh takes an askpass program that fails as an empty
// answer and sends the empty password to the server (a failed login that
// counts, as fail2ban and MaxAuthTries count). Only ending ssh keeps that
// password from being sent: ssh waits for tdw's answer, so it is ended before
// tdw itself ends.

#include <sys/types.h>

namespace tdw::helper {

struct SshEnding {
  enum class Kind {
    Ended,  // the parent was ssh and has ended
    Gone,   // the parent has ended already; nothing is left to send anything
    NotSsh, // the parent runs another program than ssh; left alone
    Failed, // the parent is ssh, but could not be ended; `error` says why
  };
  Kind kind = Kind::Gone;
  int error = 0;
};

// Ends `parent` (tdw's parent process when it started) if it is still tdw's
// parent and runs an ssh: a program file named "ssh", wherever it lies (the
// launch script runs /usr/bin/ssh; ssh-copy-id and a jump host's ssh run the
// first ssh on PATH). First with SIGTERM, then, if it has not ended within a
// few seconds, with SIGKILL. The process is held by a pidfd, so no signal
// reaches another process that took over its id.
SshEnding end_calling_ssh(pid_t parent);

} // namespace tdw::helper
