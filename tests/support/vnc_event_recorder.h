#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "vnc/session_types.h"

namespace tdw::test {

// A VncDelegate that keeps every event and lets a test wait for them.
class VncEventRecorder : public vnc::VncDelegate {
public:
  void on_event(vnc::VncEvent event) override {
    {
      std::lock_guard lock(mutex_);
      events_.push_back(std::move(event));
    }
    changed_.notify_all();
  }

  std::vector<vnc::VncEvent> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

  // Waits until an event of type T has arrived (beyond the first `skip`
  // ones of that type) and returns it.
  template <typename T>
  std::optional<T> wait_for(std::chrono::milliseconds timeout = std::chrono::seconds(20), std::size_t skip = 0) {
    std::unique_lock lock(mutex_);
    std::optional<T> found;
    changed_.wait_for(lock, timeout, [&] {
      std::size_t seen = 0;
      for (const auto& e : events_) {
        if (const T* t = std::get_if<T>(&e); t && seen++ == skip) {
          found = *t;
          return true;
        }
      }
      return false;
    });
    return found;
  }

  template <typename T>
  std::size_t count() {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const auto& e : events_) n += std::holds_alternative<T>(e) ? 1 : 0;
    return n;
  }

  // Waits a little and returns whether no further event arrived meanwhile.
  bool quiet_for(std::chrono::milliseconds span) {
    const std::size_t before = events().size();
    std::this_thread::sleep_for(span);
    return events().size() == before;
  }

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<vnc::VncEvent> events_;
};

} // namespace tdw::test
