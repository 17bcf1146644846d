#pragma once

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace tdw::tailscale {

struct ChildOutput {
  bool success = false; // exited normally with code 0
  int wait_status = 0;  // as waitpid reports it
  std::string out;      // raw bytes of standard output
  std::string err;      // raw bytes of standard error
};

// The run took longer than its time-out; the child has been killed.
struct ChildTimedOut : std::runtime_error {
  ChildTimedOut() : std::runtime_error("child timed out") {}
};

// One output stream grew beyond the limit; the child has been killed.
struct ChildOutputTooLarge : std::runtime_error {
  ChildOutputTooLarge() : std::runtime_error("child output too large") {}
};

// Runs `program` with `args` (no shell, no PATH search), standard input from
// /dev/null, both output streams captured. The time-out starts once the child
// runs and covers its whole run and the reading of both streams to their end.
// Waiting occupies no thread: the exit is watched through a pidfd. A child
// that is still running when the run ends early (time-out, too much output,
// the awaiting task dropped) is killed with SIGKILL and reaped in the
// background.
//
// Throws std::system_error when the child cannot be started or its output
// cannot be read, ChildTimedOut and ChildOutputTooLarge as described.
boost::asio::awaitable<ChildOutput> run_child(std::string program, std::vector<std::string> args,
                                              std::chrono::milliseconds timeout, std::size_t output_limit);

} // namespace tdw::tailscale
