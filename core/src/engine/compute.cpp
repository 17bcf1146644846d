// GCC 12 reports Asio's coroutine frame allocation as mismatched new/delete
// (a false positive: the frame's own operator new and delete are paired).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "engine/compute.h"

#include <algorithm>
#include <thread>
#include <vector>

#include "engine/parallel.h"

namespace tdw::engine {

namespace net = boost::asio;

net::thread_pool& compute_pool() {
  // Leaked on purpose, like the other pools: its threads run until the
  // process ends and must not be joined by a static destructor at exit.
  static auto* const pool = new net::thread_pool(std::max(2U, std::thread::hardware_concurrency()));
  return *pool;
}

namespace {

net::awaitable<void> run_one(const std::function<void(std::size_t)>& job, std::size_t i, net::thread_pool& pool) {
  auto call = [&job, i] { job(i); };
  co_await detail::run_on_pool(pool, std::move(call));
}

} // namespace

net::awaitable<void> side_by_side(std::size_t count, const std::function<void(std::size_t)>& job,
                                  net::thread_pool& pool) {
  std::vector<net::awaitable<void>> jobs;
  jobs.reserve(count);
  for (std::size_t i = 0; i < count; ++i) jobs.push_back(run_one(job, i, pool));
  co_await run_all(std::move(jobs));
}

} // namespace tdw::engine
