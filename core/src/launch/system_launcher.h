#pragma once

#include <chrono>

#include "launch/launcher.h"

namespace tdw::launch {

// Starts programs for real: in a session of their own (setsid), with standard
// input from /dev/null, the core's other descriptors closed and default signal
// handling. A start fails when the program cannot be executed or ends with a
// non-zero status within the window; a program still running when the window
// closes counts as started and is reaped in the background. The calling thread
// is held for the window at most.
class SystemLauncher final : public Launcher {
 public:
  static constexpr std::chrono::milliseconds kDefaultWindow{1500};

  explicit SystemLauncher(std::chrono::milliseconds window = kDefaultWindow) : window_(window) {}

  StartResult start(const Program& program) override;

 private:
  std::chrono::milliseconds window_;
};

} // namespace tdw::launch
