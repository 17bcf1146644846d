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
    NotSsh, // the parent is not the ssh of the launch script, or is gone; left alone
    Failed, // the parent is that ssh, but could not be ended; `error` says why
  };
  Kind kind = Kind::NotSsh;
  int error = 0;
};

// Ends `parent` (tdw's parent process when it started) if it is still tdw's
// parent and runs /usr/bin/ssh, the program the launch script starts: first
// with SIGTERM, then, if it has not ended within a few seconds, with
// SIGKILL. The process is held by a pidfd, so no signal reaches another
// process that took over its id.
SshEnding end_calling_ssh(pid_t parent);

} // namespace tdw::helper
