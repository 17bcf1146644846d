#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "vnc/strand.h"

namespace tdw::vnc {

// A notify-one signal that keeps its permit: notify() may come from any
// thread at any time; the session task, on its strand, installs a waker for
// the phases that a stop ends (connecting, reading) and checks the permit
// when it enters them.
class StopSignal : public std::enable_shared_from_this<StopSignal> {
public:
  static std::shared_ptr<StopSignal> create(Strand strand);

  void notify();
  bool notified() const { return permit_.load(); }

  // Strand only. The waker runs on the strand after a notify() while it is set.
  void set_waker(std::function<void()> waker) { waker_ = std::move(waker); }
  void clear_waker() { waker_ = nullptr; }

private:
  explicit StopSignal(Strand strand) : strand_(std::move(strand)) {}

  Strand strand_;
  std::atomic<bool> permit_{false};
  std::function<void()> waker_;  // strand only
};

// Installs a waker for one scope.
class StopWaker {
public:
  StopWaker(StopSignal& signal, std::function<void()> waker) : signal_(signal) { signal_.set_waker(std::move(waker)); }
  ~StopWaker() { signal_.clear_waker(); }
  StopWaker(const StopWaker&) = delete;
  StopWaker& operator=(const StopWaker&) = delete;

private:
  StopSignal& signal_;
};

} // namespace tdw::vnc
