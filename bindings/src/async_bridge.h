#pragma once

// The asynchronous call bridge: drives one future of the core from creation to
// release on the bindings' task pool and hands its outcome, once, to the
// caller's executor. No thread waits while the core works: each poll
// registers a continuation under a new odd handle, and the core's wake-up
// only takes it out of the table and posts the next step.

#include <cstdint>
#include <memory>
#include <utility>

#include "buffers.h"
#include "call_status.h"
#include "core_functions.h"
#include "handle_map.h"
#include "tidewell/result.h"

namespace tdw::bindings {

// A waiting call, resumed once per registration with the poll result.
class Continuation {
 public:
  virtual ~Continuation() = default;
  virtual void resume(std::int8_t poll_result) = 0;
};

// The continuations of all pending calls of the process.
HandleMap<std::shared_ptr<Continuation>>& continuation_handle_map();

// The wake-up the bridge hands to every poll: takes the continuation out of
// the table and resumes it; an unknown handle writes one line on standard
// output. Called by the core on any thread, possibly inside poll.
void future_continuation_callback(std::uint64_t handle, std::int8_t poll_result);

// One family of future functions.
struct FutureFamily {
  void (*CoreFunctions::*poll)(std::uint64_t, TidewellCoreFutureContinuation, std::uint64_t);
  void (*CoreFunctions::*release)(std::uint64_t);
};
inline constexpr FutureFamily kBufferFamily{&CoreFunctions::future_poll_buffer,
                                            &CoreFunctions::future_free_buffer};
inline constexpr FutureFamily kVoidFamily{&CoreFunctions::future_poll_void,
                                          &CoreFunctions::future_free_void};

// Takes the outcome of a ready future (complete and lift) and returns the job
// that hands it to the caller's completion.
using Settle = std::function<Job(std::uint64_t future)>;

// Drives `future` on the task pool: polls until ready, settles it, releases
// it, then passes the delivery job to `on`.
void drive_future(std::uint64_t future, FutureFamily family, Settle settle, Executor on);

// The settle step of a future of the buffer family whose buffer is read by `lift`.
template <class T, class Lift>
Settle settle_buffer(Lift lift, Completion<T> done) {
  return [lift = std::move(lift), done = std::move(done)](std::uint64_t future) -> Job {
    Result<T> result = [&] {
      try {
        TidewellCoreBuffer buffer = call_core(ErrorHandling::CoreError, [&](auto* status) {
          return core_functions().future_complete_buffer(future, status);
        });
        return Result<T>::success(lift(buffer));
      } catch (const CoreError&) {
        return Result<T>::failure(std::current_exception());
      } catch (const BoundaryFault&) {
        return Result<T>::failure(std::current_exception());
      }
    }();
    // A job runs once: the value moves on to the completion instead of
    // being copied (a snapshot of a large tailnet is tens of megabytes).
    return [done, result = std::move(result)]() mutable { done(std::move(result)); };
  };
}

// The settle step of a future of the void family.
Settle settle_void(Completion<void> done);

} // namespace tdw::bindings
