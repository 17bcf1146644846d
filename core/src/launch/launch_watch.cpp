/*
 * Links programs that are still running after their start to a task that awaits their later
 * failures. Each Watched raises a shared count while it lives. failed hands its error to the
 * oldest waiting task or queues it. next_failure takes a queued error, waits, or returns at once
 * when nothing is watched. All of this lives in one State behind one mutex, shared by the
 * LaunchWatch and every Watched, and tasks are resumed outside that lock.
 */
#include "launch/launch_watch.h"

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace tdw::launch {
namespace {

namespace asio = boost::asio;

// With use_awaitable, a non-null exception is thrown in the waiting task.
using FailureSignature = void(std::exception_ptr);
// Resumes one waiting task on its own executor, never inside the caller.
using FailureWaiter = std::function<void(std::exception_ptr)>;

// The handler is kept in a shared_ptr so the std::function stays copyable even for a move-only
// handler; calling the result posts the handler to its associated executor.
template <class Handler>
FailureWaiter make_failure_waiter(Handler handler) {
  auto executor = asio::get_associated_executor(handler);
  auto held = std::make_shared<Handler>(std::move(handler));
  // The failure moves along, so the last reference to it is dropped on the thread that resumes the task.
  return [executor, held](std::exception_ptr failure) {
    asio::post(executor, [held, failure = std::move(failure)]() mutable { std::move(*held)(std::move(failure)); });
  };
}

void resume_waiter(FailureWaiter waiter, std::exception_ptr failure) { waiter(std::move(failure)); }

} // namespace

struct LaunchWatch::State {
  std::mutex mutex;
  std::size_t watched = 0;
  std::deque<CoreError> failures;
  std::vector<FailureWaiter> waiters;
};

LaunchWatch::Watched::Watched(std::shared_ptr<State> state) : state_(std::move(state)) {
  std::lock_guard lock(state_->mutex);
  ++state_->watched;
}

LaunchWatch::Watched::~Watched() {
  std::vector<FailureWaiter> done;
  {
    std::lock_guard lock(state_->mutex);
    // Waiting tasks are released without a failure only when the last watch ends and no failure is
    // queued.
    if (--state_->watched == 0 && state_->failures.empty()) done = std::exchange(state_->waiters, {});
  }
  for (auto& waiter : done) resume_waiter(std::move(waiter), nullptr);
}

void LaunchWatch::Watched::failed(CoreError error) {
  std::optional<FailureWaiter> waiter;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->waiters.empty()) {
      // With eight failures queued, a ninth drops the oldest.
      if (state_->failures.size() == kKeptFailures) state_->failures.pop_front();
      state_->failures.push_back(std::move(error));
      return;
    }
    waiter.emplace(std::move(state_->waiters.front()));
    state_->waiters.erase(state_->waiters.begin());
  }
  resume_waiter(std::move(*waiter), std::make_exception_ptr(std::move(error)));
}

LaunchWatch::LaunchWatch() : state_(std::make_shared<State>()) {}

std::shared_ptr<LaunchWatch::Watched> LaunchWatch::watch() { return std::make_shared<Watched>(state_); }

asio::awaitable<void> LaunchWatch::next_failure() {
  return asio::async_initiate<const asio::use_awaitable_t<>&, FailureSignature>(
      [state = state_](auto handler) {
        FailureWaiter waiter = make_failure_waiter(std::move(handler));
        std::exception_ptr failure;
        {
          std::lock_guard lock(state->mutex);
          if (!state->failures.empty()) {
            failure = std::make_exception_ptr(std::move(state->failures.front()));
            state->failures.pop_front();
          } else if (state->watched > 0) {
            state->waiters.push_back(std::move(waiter));
            return;
          }
        }
        resume_waiter(std::move(waiter), failure);
      },
      asio::use_awaitable);
}

} // namespace tdw::launch
