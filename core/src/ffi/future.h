#pragma once

// Futures of the asynchronous core operations. The method export creates one
// and hands out its handle; the caller drives it with poll, complete and
// free. The work starts at the first poll: the operation's preparation runs on
// the polling thread, its task on the worker pool; the task's outcome becomes
// a buffer on the thread that polls after it ended (a snapshot's within the
// task, see WireResult<Snapshot>).

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "core_service.h"
#include "error.h"
#include "ffi/buffer.h"
#include "ffi/call_frame.h"
#include "ffi/codec.h"
#include "ffi/handles.h"
#include "ffi/snapshot_lowering.h"
#include "ffi/wire.h"
#include "runtime.h"
#include "snapshot_storage.h"
#include "tidewell_core.h"

namespace tdw::ffi {

using CoreObject = std::shared_ptr<CoreService>;
using CoreRef = Adopted<CoreObject>;

// What complete hands out: nothing yet, a success with its buffer (empty in
// the void family), or a failure with its code and error buffer.
struct FutureResult {
  enum class State { Empty, Success, Failure };
  State state = State::Empty;
  std::int8_t code = kStatusSuccess;
  OwnedBuffer buffer;

  void succeed(TidewellCoreBuffer value) noexcept;
  void fail(std::int8_t failure_code, TidewellCoreBuffer message) noexcept;
  void fail_with_error(const CoreError& error) noexcept;
  // Code 2 with the fault's text (no text when even that cannot be made).
  void fail_with_fault(const std::exception_ptr& fault) noexcept;
  void clear() noexcept;
};

class Future : public Counted {
 public:
  void poll(TidewellCoreFutureContinuation callback, std::uint64_t data);
  TidewellCoreBuffer complete(TidewellCoreCallStatus* status);
  // The free export: cancels a registered continuation (called with 0),
  // drops the work and the outcome, and releases the handle's reference.
  void free_handle();
  // Called by the task's end: wakes a registered continuation with 1.
  void wake();

 protected:
  // One step of the pending work, under the work lock. Returns true when the
  // work has finished and its outcome is in `out`.
  virtual bool step(FutureResult& out) = 0;
  // Discards the pending work; a task already on the pool runs on.
  virtual void drop_work() noexcept = 0;

 private:
  enum class Continuation { Empty, Woken, Cancelled, Registered };

  void register_continuation(TidewellCoreFutureContinuation callback, std::uint64_t data);

  std::mutex work_mutex_;
  bool has_work_ = true;
  FutureResult result_;

  std::mutex continuation_mutex_;
  Continuation continuation_ = Continuation::Empty;
  TidewellCoreFutureContinuation callback_ = nullptr;
  std::uint64_t callback_data_ = 0;
};

// A future whose arguments could not be read: its first poll is ready and
// complete gives code 2 with the message.
class FailedFuture final : public Future {
 public:
  explicit FailedFuture(std::string message) : message_(std::move(message)) {}

 protected:
  bool step(FutureResult& out) override;
  void drop_work() noexcept override { message_.clear(); }

 private:
  std::string message_;
};

// The pool's number for the next task it starts (from 1).
std::uint64_t next_task_number() noexcept;
// "task {n} panicked with message \"…\"", or "task {n} panicked" for a fault
// without a text.
std::string task_fault_description(std::uint64_t task, const std::exception_ptr& fault);

struct NoValue {};

template <class T>
using TaskValue = std::conditional_t<std::is_void_v<T>, NoValue, T>;

// How a task ended, as the task's end leaves it for the next poll.
template <class T>
struct TaskEnd {
  struct Fault {
    std::string description;
  };
  std::variant<TaskValue<T>, CoreError, Fault> outcome;
};

// The join handle of a task on the pool, shared by the task's end and the
// future waiting for it.
template <class T>
class TaskState {
 public:
  // The outcome when the task has ended; otherwise remembers `waiter` (one
  // reference) to be woken when it does.
  std::optional<TaskEnd<T>> take_or_wait(Future& waiter) {
    std::lock_guard lock(mutex_);
    if (end_) return std::exchange(end_, std::nullopt);
    if (waiter_ == nullptr) {
      waiter.retain();
      waiter_ = &waiter;
    }
    return std::nullopt;
  }

  void finish(TaskEnd<T> end) {
    Future* waiter = nullptr;
    {
      std::lock_guard lock(mutex_);
      end_ = std::move(end);
      waiter = std::exchange(waiter_, nullptr);
    }
    if (waiter != nullptr) {
      waiter->wake();
      waiter->release();
    }
  }

 private:
  std::mutex mutex_;
  std::optional<TaskEnd<T>> end_;
  Future* waiter_ = nullptr;
};

// Starts the task body on the pool. The service stays alive until it ends.
template <class T>
void spawn_task(boost::asio::awaitable<T> body, CoreObject service,
                std::shared_ptr<TaskState<T>> state) {
  const std::uint64_t number = next_task_number();
  boost::asio::co_spawn(
      rt(), std::move(body),
      [state = std::move(state), service = std::move(service), number](std::exception_ptr fault,
                                                                       auto&&... value) {
        TaskEnd<T> end;
        if (!fault) {
          if constexpr (std::is_void_v<T>) {
            end.outcome = NoValue{};
          } else {
            end.outcome = TaskValue<T>(std::move(value)...);
          }
        } else {
          try {
            std::rethrow_exception(fault);
          } catch (const CoreError& error) {
            end.outcome = error;
          } catch (...) {
            end.outcome =
                typename TaskEnd<T>::Fault{task_fault_description(number, std::current_exception())};
          }
        }
        state->finish(std::move(end));
      });
}

// How a task's value becomes the completion buffer.
struct NoResult {
  static TidewellCoreBuffer lower_value(const NoValue&) { return kEmptyBuffer; }
};
struct TextResult {
  static TidewellCoreBuffer lower_value(const std::string& text) { return copy_to_buffer(text); }
};
template <class W>
struct WireResult {
  static TidewellCoreBuffer lower_value(const W& value) { return lower(value); }
};
// The engine's snapshot is written as it keeps it, shared, and within the
// task: a large tailnet's device list is written in slices side by side on
// the compute pool. The last of the two to let the snapshot go leaves its
// device list's storage for the next refresh to build in.
template <>
struct WireResult<Snapshot> {
  static boost::asio::awaitable<OwnedBuffer> in_task(boost::asio::awaitable<SharedSnapshot> body) {
    const SharedSnapshot snapshot = co_await std::move(body);
    co_return co_await lower_side_by_side(*snapshot);
  }
  static TidewellCoreBuffer lower_value(OwnedBuffer& value) { return value.release(); }
};

template <class>
struct AwaitedValue;
template <class T>
struct AwaitedValue<boost::asio::awaitable<T>> {
  using type = T;
};

// The task as the pool runs it: the operation's body, followed by the
// lowering's own step where it has one.
template <class Lowering, class Body>
auto task_body(Body body) {
  if constexpr (requires { Lowering::in_task(std::move(body)); }) {
    return Lowering::in_task(std::move(body));
  } else {
    return body;
  }
}

// The future of one operation: `Start` runs the preparation on the polling
// thread and returns the task body; `Lowering` turns the value into a buffer.
template <class Lowering, class Start>
class TaskFuture final : public Future {
  using Body = std::invoke_result_t<Start&, CoreService&>;
  using T = typename AwaitedValue<decltype(task_body<Lowering>(std::declval<Body>()))>::type;

 public:
  TaskFuture(CoreRef core, Start start) : core_(std::move(core)), start_(std::move(start)) {}

 protected:
  bool step(FutureResult& out) override {
    if (start_) {
      std::optional<boost::asio::awaitable<T>> body;
      try {
        body.emplace(task_body<Lowering>((*start_)(**core_)));
      } catch (const CoreError& error) {
        out.fail_with_error(error);
        return true;
      }
      start_.reset();
      task_ = std::make_shared<TaskState<T>>();
      spawn_task<T>(std::move(*body), *core_, task_);
    }
    std::optional<TaskEnd<T>> end = task_->take_or_wait(*this);
    if (!end) return false;
    task_.reset();
    core_.reset();
    std::visit(
        [&out](auto& outcome) {
          using O = std::decay_t<decltype(outcome)>;
          if constexpr (std::is_same_v<O, CoreError>) {
            out.fail_with_error(outcome);
          } else if constexpr (std::is_same_v<O, typename TaskEnd<T>::Fault>) {
            out.fail_with_error(CoreError::config("Interner Fehler: " + outcome.description));
          } else {
            out.succeed(Lowering::lower_value(outcome));
          }
        },
        end->outcome);
    return true;
  }

  void drop_work() noexcept override {
    start_.reset();
    task_.reset();
    core_.reset();
  }

 private:
  CoreRef core_;
  std::optional<Start> start_;
  std::shared_ptr<TaskState<T>> task_;
};

template <class Lowering, class Start>
std::uint64_t start_future(CoreRef core, Start start) {
  return (new TaskFuture<Lowering, Start>(std::move(core), std::move(start)))->handle();
}

// The entry of an asynchronous method: `build` reads the arguments and makes
// the future; whatever it throws becomes a future that fails at once.
template <class F>
std::uint64_t async_entry(F&& build) noexcept {
  try {
    return build();
  } catch (...) {
    return (new FailedFuture(fault_text(std::current_exception())))->handle();
  }
}

} // namespace tdw::ffi
