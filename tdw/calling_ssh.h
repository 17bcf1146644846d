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

// tdw's parent, the caller, as tdw found it when it started: its id in
// tdw's own pid namespace, which a pidfd is opened with, and its id in the
// /proc that tdw reads (proc_view.h), in which tdw looks at it; none where
// that /proc does not show it.
struct Parent {
  pid_t here = 0;
  std::optional<pid_t> in_proc;

  static Parent now();
};

class CallingSsh {
 public:
  enum class Kind {
    Ssh,       // the parent is still tdw's parent and runs an ssh, or tdw
               // cannot look at it in /proc: ended all the same, for only
               // ssh runs tdw with the broker's variables and one question
    Unendable, // the parent is the first process of tdw's pid namespace and
               // runs an ssh, or tdw cannot look at it: such a process
               // ignores every signal from inside its namespace that it has
               // no handler for, and ssh has none while it waits for tdw.
               // Never signalled; it may send an empty answer
    Gone,      // the parent has ended already; nothing is left to send
               // anything (a first process of tdw's namespace that runs
               // another program took tdw over from it)
    NotSsh,    // the parent runs another program than ssh; left alone
    Unknown,   // the parent could not be held; `error()` says why
  };

  // The process `parent`, held by a pidfd so that no signal reaches another
  // process that takes over its id. It is an ssh when its program file
  // (links resolved) is named "ssh", wherever it lies (runs_ssh): the
  // launch script runs /usr/bin/ssh, a jump host's ssh may be another.
  static CallingSsh of(const Parent& parent);

  Kind kind() const { return kind_; }
  int error() const { return error_; }
  // For an ssh that tdw could look at: its process id in /proc and when it
  // started, which together name it (none where tdw could not read it).
  pid_t pid() const { return pid_; }
  std::optional<std::uint64_t> start_time() const { return start_time_; }

  // Ends an ssh, first with SIGTERM, then, if it has not ended within a few
  // seconds, with SIGKILL. 0 once it has ended (or when there is no ssh
  // that tdw can end), otherwise why it could not be ended.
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
