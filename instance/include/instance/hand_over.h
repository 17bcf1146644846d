#pragma once

// The sending side of the running Tidewell's socket: a second launch of the
// application and tdw hand their message (protocol.h) over it.

#include <chrono>
#include <string_view>

namespace tdw::instance {

enum class HandOver {
  NotRunning,     // no instance took the line: none listens, or no socket path
  Delivered,      // the instance took it: it answered "OK", or no answer came
  DeviceNotFound, // the instance answered that it knows no such device
};

// Hands the line (without its line feed) to the running instance, then
// waits up to `answer_wait` for its answer; with zero it does not wait. An
// instance that closes without answering, or is still silent at the end of
// the wait, has the line all the same.
HandOver handOver(std::string_view line, std::chrono::milliseconds answer_wait);

} // namespace tdw::instance
