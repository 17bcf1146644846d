// GCC 12 reports Asio's coroutine frame allocation as mismatched new/delete
// (a false positive: the frame's own operator new and delete are paired).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "engine/parallel.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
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

} // namespace tdw::engine
