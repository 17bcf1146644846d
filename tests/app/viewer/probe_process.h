#pragma once

// The viewer probe (tools/viewer_probe.cpp) in a process of its own on the
// offscreen platform, its standard output read line by line; a line to its
// standard input starts its measuring of the main thread. The process is
// killed with the object if it still runs.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tdw::app::testing {

class ProbeProcess {
 public:
  // `program`: the probe's path. `environment`: entries added to this
  // process's environment.
  ProbeProcess(const std::string& program, std::uint16_t port, const std::vector<std::string>& environment = {});
  ~ProbeProcess();
  ProbeProcess(const ProbeProcess&) = delete;
  ProbeProcess& operator=(const ProbeProcess&) = delete;

  bool started() const { return pid_ > 0; }

  // Starts the probe's measuring of the main thread.
  void startMeasuring() const;

  // The next line of the probe's output, without its end; none at its end
  // or after `limit`.
  std::optional<std::string> line(std::chrono::milliseconds limit);

  // The number after `name` on the next line, which must be that one.
  std::optional<long> value(const std::string& name, std::chrono::milliseconds limit);

  // User time so far, with the system time when asked, in seconds: the
  // whole process's, threads that have ended included, under "", and each
  // thread's under its name.
  std::map<std::string, double> cpuSeconds(bool with_system = false) const;

  void terminate() const;

  // The wait status once the process has ended within `limit`.
  std::optional<int> waitForExit(std::chrono::milliseconds limit);

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  int in_ = -1;
  std::string buffer_;
};

} // namespace tdw::app::testing
