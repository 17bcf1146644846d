#include "async_bridge.h"

#include <mutex>
#include <optional>

#include "fatal.h"
#include "task_pool.h"

namespace tdw::bindings {
namespace {

class PendingCall final : public Continuation, public std::enable_shared_from_this<PendingCall> {
 public:
  PendingCall(std::uint64_t future, FutureFamily family, Settle settle, Executor on)
      : future_(future), family_(family), settle_(std::move(settle)), on_(std::move(on)) {}

  // The continuation is registered before poll is called, so a wake-up
  // during the poll finds it; such a wake-up is taken up once poll has
  // returned, so that no two calls on the future ever overlap.
  void poll() {
    {
      std::lock_guard lock(mutex_);
      polling_ = true;
    }
    const std::uint64_t handle = continuation_handle_map().insert(shared_from_this());
    (core_functions().*family_.poll)(future_, &future_continuation_callback, handle);
    std::optional<std::int8_t> early;
    {
      std::lock_guard lock(mutex_);
      polling_ = false;
      early = std::exchange(early_result_, std::nullopt);
    }
    if (early) continue_after(*early);
  }

  // On the core's thread, or inside poll: hand over and return at once.
  void resume(std::int8_t poll_result) override {
    {
      std::lock_guard lock(mutex_);
      if (polling_) {
        early_result_ = poll_result;
        return;
      }
    }
    continue_after(poll_result);
  }

 private:
  void continue_after(std::int8_t poll_result) {
    post_to_task_pool([self = shared_from_this(), poll_result] { self->after_wake(poll_result); });
  }

  void after_wake(std::int8_t poll_result) {
    if (poll_result != 0) {
      poll();
      return;
    }
    Job deliver = settle_(future_);
    (core_functions().*family_.release)(future_);
    on_(std::move(deliver));
  }

  const std::uint64_t future_;
  const FutureFamily family_;
  const Settle settle_;
  const Executor on_;

  std::mutex mutex_;
  bool polling_ = false;
  std::optional<std::int8_t> early_result_;
};

} // namespace

HandleMap<std::shared_ptr<Continuation>>& continuation_handle_map() {
  // Never destroyed: a wake-up may arrive until the process ends.
  static auto* const map = new HandleMap<std::shared_ptr<Continuation>>();
  return *map;
}

void future_continuation_callback(std::uint64_t handle, std::int8_t poll_result) {
  const auto continuation =
      remove_or_report(continuation_handle_map(), handle, "the future wake-up");
  if (continuation) continuation->resume(poll_result);
}

void drive_future(std::uint64_t future, FutureFamily family, Settle settle, Executor on) {
  auto call = std::make_shared<PendingCall>(future, family, std::move(settle), std::move(on));
  post_to_task_pool([call] { call->poll(); });
}

Settle settle_void(Completion<void> done) {
  return [done = std::move(done)](std::uint64_t future) -> Job {
    Result<void> result = [&] {
      try {
        call_core(ErrorHandling::CoreError, [&](TidewellCoreCallStatus* status) {
          core_functions().future_complete_void(future, status);
        });
        return Result<void>::success();
      } catch (const CoreError&) {
        return Result<void>::failure(std::current_exception());
      } catch (const BoundaryFault&) {
        return Result<void>::failure(std::current_exception());
      }
    }();
    return [done, result] { done(result); };
  };
}

} // namespace tdw::bindings
