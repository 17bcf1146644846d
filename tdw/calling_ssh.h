#pragma once

// The ssh that runs tdw as its askpass program, and its end, for when tdw has
// no answer for the server. ssh takes an askpass program that fails as an
// empty answer and sends it to the server (an empty password or code: a
// failed login that counts, as fail2ban and MaxAuthTries count). Only ending
// ssh keeps that answer from being sent: ssh waits for tdw's answer, so it
// is ended before tdw itself ends. Its process id and start time name it
// for the record of what tdw handed it (handed_record.h).
//
// Finding the caller and ending it are two steps, so that tdw's line, which
// says what becomes of ssh, is written in between: ssh's end lets the launch
// script go on and close, and whatever reads the script's output must have
// tdw's line by then.

#include <sys/types.h>

#include <cstdint>
#include <optional>

#include "owned_fd.h"

namespace tdw::helper {

class CallingSsh {
 public:
  enum class Kind {
    Ssh,     // the parent is still tdw's parent and runs an ssh
    Gone,    // the parent has ended already; nothing is left to send anything
    NotSsh,  // the parent runs another program than ssh; left alone
    Unknown, // the parent could not be looked at; `error()` says why
  };

  // The process `parent` (tdw's parent when it started), held by a pidfd so
  // that no signal reaches another process that takes over its id. It is an
  // ssh when its program file (links resolved) is named "ssh", wherever it
  // lies (runs_ssh): the launch script runs /usr/bin/ssh; ssh-copy-id and a
  // jump host's ssh run the first ssh on PATH.
  static CallingSsh of(pid_t parent);

  Kind kind() const { return kind_; }
  int error() const { return error_; }
  // For an ssh: its process id and when it started, which together name
  // it (the start time is none where it could not be read).
  pid_t pid() const { return pid_; }
  std::optional<std::uint64_t> start_time() const { return start_time_; }

  // Ends an ssh, first with SIGTERM, then, if it has not ended within a few
  // seconds, with SIGKILL. 0 once it has ended (or when there is no ssh to
  // end), otherwise why it could not be ended.
  int end();

 private:
  CallingSsh(Kind kind, int error, OwnedFd process = {}, pid_t pid = -1,
             std::optional<std::uint64_t> start_time = std::nullopt)
      : kind_(kind), error_(error), process_(std::move(process)), pid_(pid), start_time_(start_time) {}

  Kind kind_;
  int error_;
  OwnedFd process_;
  pid_t pid_;
  std::optional<std::uint64_t> start_time_;
};

} // namespace tdw::helper
