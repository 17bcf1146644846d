// GCC 12 reports Asio's coroutine frame allocation as mismatched new/delete
// (a false positive: the frame's own operator new and delete are paired).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "engine/parallel.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>

namespace tdw::engine {

namespace net = boost::asio;

net::awaitable<void> run_all(std::vector<net::awaitable<void>> tasks) {
  if (tasks.empty()) co_return;
  auto executor = co_await net::this_coro::executor;
  using Done = net::experimental::concurrent_channel<void(boost::system::error_code, std::exception_ptr)>;
  // Room for every task's end, so that no ending task ever waits to report.
  auto done = std::make_shared<Done>(executor, tasks.size());
  for (auto& task : tasks) {
    net::co_spawn(executor, std::move(task), [done](std::exception_ptr fault) {
      done->try_send(boost::system::error_code{}, fault);
    });
  }
  std::exception_ptr first;
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    std::exception_ptr fault = co_await done->async_receive(net::use_awaitable);
    if (fault && !first) first = fault;
  }
  if (first) std::rethrow_exception(first);
}

namespace {

// Takes the next index until none is left.
net::awaitable<void> worker(std::shared_ptr<std::atomic<std::size_t>> next, std::size_t count,
                            std::function<net::awaitable<void>(std::size_t)> task) {
  for (std::size_t i = (*next)++; i < count; i = (*next)++) co_await task(i);
}

} // namespace

net::awaitable<void> run_bounded(std::size_t count, std::size_t limit,
                                 std::function<net::awaitable<void>(std::size_t)> task) {
  auto next = std::make_shared<std::atomic<std::size_t>>(0);
  std::vector<net::awaitable<void>> workers;
  for (std::size_t i = 0; i < std::min(count, limit); ++i) workers.push_back(worker(next, count, task));
  co_await run_all(std::move(workers));
}

} // namespace tdw::engine
