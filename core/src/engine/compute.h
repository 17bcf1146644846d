#pragma once

// Work that only computes (a large answer read, a large snapshot merged or
// written out) runs on a pool with a thread per processor, split into jobs
// that run side by side, so that neither the worker threads nor the blocking
// pool's few threads are held up by it.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/thread_pool.hpp>
#include <cstddef>
#include <functional>

#include "engine/blocking.h"

namespace tdw::engine {

// The process's pool for computing jobs; built on first use, never shut down.
boost::asio::thread_pool& compute_pool();

// Runs `f` on the compute pool; as run_blocking, with the same rules for `f`.
template <class F>
auto run_computing(F f) {
  return detail::run_on_pool(compute_pool(), std::move(f));
}

// Runs job(0) … job(count - 1) side by side on `pool` and waits for all;
// `job` must not throw (each job keeps its failure where the caller looks
// for it).
boost::asio::awaitable<void> side_by_side(std::size_t count, const std::function<void(std::size_t)>& job,
                                          boost::asio::thread_pool& pool = compute_pool());

} // namespace tdw::engine
