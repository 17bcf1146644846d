#pragma once

#include <chrono>

#include "launch/launcher.h"

namespace tdw::launch {

// Starts programs for real: in a session of their own (setsid), with standard
// input from /dev/null, the core's other descriptors closed and default signal
// handling. A start fails when the program cannot be executed or ends with a
// non-zero status within the window; a program still running when the window
// closes counts as started and is reaped in the background. Its late end is
// reported when the caller asks for it and the program ends within the late
// watch after its start. The calling thread is held for the window at most; a
// query (output_of) holds it for the query window at most.
class SystemLauncher final : public Launcher {
 public:
  static constexpr std::chrono::milliseconds kDefaultWindow{1500};
  // A URL handler that gives up does so within seconds; one that ends later
  // has been in use.
  static constexpr std::chrono::milliseconds kDefaultLateWatch{60000};
  // The desktop's own tools (xdg-mime) take more than a second on a busy
  // desktop; an answer given up too early helps no one.
  static constexpr std::chrono::milliseconds kDefaultQueryWindow{5000};

  explicit SystemLauncher(std::chrono::milliseconds window = kDefaultWindow,
                          std::chrono::milliseconds late_watch = kDefaultLateWatch,
                          std::chrono::milliseconds query_window = kDefaultQueryWindow)
      : window_(window), late_watch_(late_watch), query_window_(query_window) {}

  std::optional<std::string> output_of(const Program& program) override;

 private:
  StartResult start_program(const Program& program, LateEnd on_late_end) override;

  std::chrono::milliseconds window_;
  std::chrono::milliseconds late_watch_;
  std::chrono::milliseconds query_window_;
};

} // namespace tdw::launch
