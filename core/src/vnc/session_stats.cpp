/*
 * Keeps rolling session statistics: a smoothed latency from each finished update to the start of
 * the next one, a ring of recent update finish times, and timestamped byte totals from which
 * sample derives rates over short windows.
 */
#include "vnc/session_stats.h"

namespace tdw::vnc {
namespace {

using Seconds = std::chrono::duration<double>;

// Age in whole seconds of `then` at `now`.
std::int64_t whole_seconds(SessionStats::Clock::time_point then, SessionStats::Clock::time_point now) {
  return std::chrono::duration_cast<std::chrono::seconds>(now - then).count();
}

} // namespace

void SessionStats::update_started(Clock::time_point now) {
  if (!pending_request_) return;
  const double sample = std::chrono::duration<double, std::milli>(now - *pending_request_).count();
  pending_request_.reset();
  // Exponential smoothing with weight 0.2 for the new sample, e.g. 100 ms followed by 50 ms gives
  // 90 ms. The first sample is taken as it is.
  latency_ms_ = latency_ms_ == 0 ? sample : 0.2 * sample + 0.8 * latency_ms_;
}

void SessionStats::update_finished(Clock::time_point now) {
  // Appends to the ring; once it is full, the oldest slot is overwritten and the start moves
  // forward.
  update_times_[(first_update_ + update_count_) % kMaxUpdateTimes] = now;
  if (update_count_ < kMaxUpdateTimes) {
    ++update_count_;
  } else {
    first_update_ = (first_update_ + 1) % kMaxUpdateTimes;
  }
  pending_request_ = now;
}

void SessionStats::set_encoding(std::string_view name) {
  if (encoding_ != name) encoding_ = name;
}

VncStats SessionStats::sample(Clock::time_point now, std::uint64_t total_bytes) {
  // Updates at least two whole seconds old are dropped, so the count covers about two seconds and
  // halving it gives updates per second.
  while (update_count_ > 0 && whole_seconds(update_times_[first_update_], now) >= 2) {
    first_update_ = (first_update_ + 1) % kMaxUpdateTimes;
    --update_count_;
  }
  byte_samples_.emplace_back(now, total_bytes);
  while (!byte_samples_.empty() && whole_seconds(byte_samples_.front().first, now) >= 3) byte_samples_.pop_front();

  VncStats stats;
  const auto& first = byte_samples_.front();
  const auto& last = byte_samples_.back();
  if (last.first > first.first) {
    const double seconds = Seconds(last.first - first.first).count();
    stats.kbit_per_sec = static_cast<double>(last.second - first.second) * 8.0 / 1000.0 / seconds;
  }
  stats.updates_per_sec = static_cast<double>(update_count_) * 0.5;
  stats.total_bytes = total_bytes;
  stats.latency_ms = latency_ms_;
  stats.encoding = encoding_;
  return stats;
}

} // namespace tdw::vnc
