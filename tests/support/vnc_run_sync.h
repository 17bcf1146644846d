/*
 * Drives an awaitable to completion on the calling thread, so a synchronous test can call
 * coroutine code. Each call builds its own io_context, spawns the task, runs until no work is
 * left, and then either rethrows the stored exception or returns the value.
 */
#pragma once

#include <exception>
#include <optional>
#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

namespace tdw::vnc::testing {

// Runs an awaitable to its end on a private io_context; rethrows its
// exception.
template <typename T>
T run_sync(boost::asio::awaitable<T> task) {
  boost::asio::io_context ctx;
  std::exception_ptr error;
  std::optional<T> result;
  boost::asio::co_spawn(ctx, std::move(task), [&](std::exception_ptr e, T value) {
    error = e;
    if (!e) {
      result.emplace(std::move(value));
    }
  });
  ctx.run();
  if (error) {
    std::rethrow_exception(error);
  }
  // This is reached only when no exception was stored, so the completion handler has already
  // filled result.
  return std::move(*result);
}

inline void run_sync(boost::asio::awaitable<void> task) {
  boost::asio::io_context ctx;
  std::exception_ptr error;
  boost::asio::co_spawn(ctx, std::move(task), [&](std::exception_ptr e) { error = e; });
  ctx.run();
  if (error) {
    std::rethrow_exception(error);
  }
}

} // namespace tdw::vnc::testing
