#pragma once

// An asynchronous core call that a test completes when it chooses: the
// arguments it was made with, and the completion, which runs through the
// caller's executor (the main thread) as the real core's would.

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "tidewell/errors.h"
#include "tidewell/result.h"

namespace tdw::app::testing {

template <class T>
struct PendingCall {
  std::vector<std::string> args;
  bindings::Executor on;
  bindings::Completion<T> done;

  void succeed(T value) {
    on([done = std::move(done), value = std::move(value)]() mutable {
      done(bindings::Result<T>::success(std::move(value)));
    });
  }
  void fail(bindings::CoreError error) {
    on([done = std::move(done), error = std::move(error)]() mutable {
      done(bindings::Result<T>::failure(std::make_exception_ptr(error)));
    });
  }
};

template <>
struct PendingCall<void> {
  std::vector<std::string> args;
  bindings::Executor on;
  bindings::Completion<void> done;

  void succeed() {
    on([done = std::move(done)]() mutable { done(bindings::Result<void>::success()); });
  }
  void fail(bindings::CoreError error) {
    on([done = std::move(done), error = std::move(error)]() mutable {
      done(bindings::Result<void>::failure(std::make_exception_ptr(error)));
    });
  }
};

// The calls of one operation, oldest first.
template <class T>
class PendingQueue {
 public:
  void push(PendingCall<T> call) { calls_.push_back(std::move(call)); }
  std::size_t size() const { return calls_.size(); }
  bool empty() const { return calls_.empty(); }
  const PendingCall<T>& front() const { return calls_.front(); }
  // Removes and returns the oldest call.
  PendingCall<T> take() {
    PendingCall<T> call = std::move(calls_.front());
    calls_.pop_front();
    return call;
  }

 private:
  std::deque<PendingCall<T>> calls_;
};

} // namespace tdw::app::testing
