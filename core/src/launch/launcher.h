#pragma once

// The seam through which the launcher starts outside programs (terminals, URL
// handlers, viewer applications). Desktop programs on Linux may stay in the
// foreground for as long as their window is open, so a start is judged within
// a short window instead of by waiting for the program to end.

#include <string>
#include <system_error>
#include <vector>

namespace tdw::launch {

struct Program {
  // An absolute path, or a name looked up in PATH.
  std::string path;
  // The arguments after the program name.
  std::vector<std::string> args;
  // Collect what the program writes to standard error during the start window
  // (for error texts); otherwise standard error is inherited.
  bool capture_stderr = false;

  bool operator==(const Program&) const = default;
};

struct StartResult {
  enum class Status {
    Running,    // still running when the window closed: taken as started
    Exited,     // ended within the window; see exit_code
    NotStarted, // could not be started at all; see error
  };

  Status status = Status::Running;
  // For Exited: the exit status, or 128 plus the signal number.
  int exit_code = 0;
  // For NotStarted: why.
  std::error_code error;
  // Standard error collected during the window (only with capture_stderr).
  std::string stderr_text;

  // Started and not failed: still running, or ended with status 0.
  bool ok() const {
    return status == Status::Running || (status == Status::Exited && exit_code == 0);
  }

  static StartResult running() { return {}; }
  static StartResult exited(int code, std::string err = {}) {
    return {Status::Exited, code, {}, std::move(err)};
  }
  static StartResult not_started(std::error_code ec) { return {Status::NotStarted, 0, ec, {}}; }
};

class Launcher {
 public:
  virtual ~Launcher() = default;
  // Starts the program and judges its start. Never throws for a failing
  // program; the result says what happened.
  virtual StartResult start(const Program& program) = 0;
};

} // namespace tdw::launch
