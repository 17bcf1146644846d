#pragma once

// The bindings' own threads, on which the asynchronous calls are driven:
// every poll, completion, conversion and release of a future runs here, never
// on the caller's thread and never inside the core's wake-up.

#include "tidewell/result.h"

namespace tdw::bindings {

// Runs `job` on one of the pool's threads, in the order posted per thread.
// The pool is made on first use and lives until the process ends.
void post_to_task_pool(Job job);

// Whether the calling thread is one of the pool's threads.
bool on_task_pool() noexcept;

} // namespace tdw::bindings
