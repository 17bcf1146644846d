#pragma once

// The application as tdw starts it: the program `tidewell` beside tdw, in a
// session of its own, with nothing of tdw's terminal or pipes, and its
// standard error in an unnamed file of tdw's, so that what it says when its
// start fails can be shown (once it runs, it sends its messages to
// /dev/null itself).

#include <sys/types.h>

#include <optional>
#include <string>

namespace tdw::helper {

class StartedApplication {
 public:
  // Starts the program with the given argument; none, with `problem` set,
  // when it cannot be started (it is missing, there is no graphical
  // session, or the system refused).
  static std::optional<StartedApplication> start(const std::string& argument, std::string& problem);

  StartedApplication(StartedApplication&& other) noexcept;
  StartedApplication& operator=(StartedApplication&& other) noexcept;
  StartedApplication(const StartedApplication&) = delete;
  StartedApplication& operator=(const StartedApplication&) = delete;
  ~StartedApplication();

  pid_t pid() const { return pid_; }
  // Its wait status once it has ended, never waiting; none while it runs.
  std::optional<int> ended();
  // Why it ended as it did: what it wrote to its standard error (without
  // control characters), else its status.
  std::string whyItEnded(int status) const;

 private:
  StartedApplication(pid_t pid, int error_file) : pid_(pid), error_file_(error_file) {}

  pid_t pid_ = -1;
  int error_file_ = -1;
  std::optional<int> status_;
};

} // namespace tdw::helper
