#pragma once

// The seam through which the launcher starts outside programs (terminals, URL
// handlers, viewer applications). Desktop programs on Linux may stay in the
// foreground for as long as their window is open, so a start is judged within
// a short window instead of by waiting for the program to end.

#include <functional>
#include <optional>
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

// How a program that was still running when its window closed has ended at
// last: Exited with its status and everything it wrote to standard error
// (with capture_stderr). Called once, on a thread of the launcher's own.
using LateEnd = std::function<void(const StartResult& end)>;

class Launcher {
 public:
  virtual ~Launcher() = default;

  // Starts the program and judges its start. Never throws for a failing
  // program; the result says what happened. With `on_late_end`, a program
  // still running when the window closes stays watched for a while (the
  // launcher's late watch); when it ends within that time `on_late_end` is
  // told how, otherwise `on_late_end` is dropped unused.
  StartResult start(const Program& program, LateEnd on_late_end = {}) {
    return start_program(program, std::move(on_late_end));
  }

  // Runs a short query program (standard input from /dev/null, standard
  // error dropped) to its end and returns what it wrote to standard output;
  // none when it cannot be started, fails, or is still running when the
  // launcher's query window closes (it is then stopped, with whatever it
  // started). Holds the calling thread for that window at most.
  virtual std::optional<std::string> output_of(const Program& program) = 0;

 private:
  virtual StartResult start_program(const Program& program, LateEnd on_late_end) = 0;
};

} // namespace tdw::launch
