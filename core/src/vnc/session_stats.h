#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vnc/session_types.h"

namespace tdw::vnc {

// The session's statistics; the session guards them with a mutex and passes
// the current time in.
class SessionStats {
public:
  using Clock = std::chrono::steady_clock;

  // Update times beyond this many are dropped oldest first, so that a viewer
  // that never reads statistics does not make the list grow for ever.
  static constexpr std::size_t kMaxUpdateTimes = 4096;

  // An update request went out (the first full one, and the one after each update).
  void request_sent(Clock::time_point now) { pending_request_ = now; }
  // A FramebufferUpdate header arrived: folds the time since the pending
  // request into the smoothed latency.
  void update_started(Clock::time_point now);
  // A FramebufferUpdate was fully handled: counts it and notes the new request.
  void update_finished(Clock::time_point now);
  // Keeps the name when it differs from the stored one.
  void set_encoding(std::string_view name);

  // Prunes the lists, samples the received-byte count and computes the rates.
  VncStats sample(Clock::time_point now, std::uint64_t total_bytes);

  double latency_ms() const { return latency_ms_; }

private:
  std::string encoding_;
  // The update times as a ring of kMaxUpdateTimes entries, oldest first from
  // `first_`: recording one never allocates.
  std::vector<Clock::time_point> update_times_ = std::vector<Clock::time_point>(kMaxUpdateTimes);
  std::size_t first_update_ = 0;
  std::size_t update_count_ = 0;
  std::deque<std::pair<Clock::time_point, std::uint64_t>> byte_samples_;
  std::optional<Clock::time_point> pending_request_;
  double latency_ms_ = 0;
};

} // namespace tdw::vnc
