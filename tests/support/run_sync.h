#pragma once

// Runs an awaitable on the core's worker pool and waits for it on the calling
// (test) thread; exceptions come back to the caller.
//
// A CoreError comes back as a copy made on the worker thread and thrown anew
// on the calling thread: the worker frees its own error object, and the
// caller's is the caller's alone. Handing the worker's object over through
// the future instead would leave the worker and the caller sharing it under
// libstdc++'s exception_ptr count, and whichever let go last would free it.

#include "error.h"
#include "runtime.h"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <optional>
#include <utility>
#include <variant>

#include <gtest/gtest.h>

namespace tdw::test {

namespace run_sync_detail {

// GCC 12 reads Asio's coroutine frame allocation as mismatched new/delete
// (a false positive: the frame's own operator new and delete are paired).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

template <class T>
boost::asio::awaitable<std::variant<T, CoreError>> value_or_error(boost::asio::awaitable<T> task) {
  std::optional<CoreError> error;
  try {
    co_return std::variant<T, CoreError>(std::in_place_index<0>, co_await std::move(task));
  } catch (const CoreError& e) {
    error.emplace(e);
  }
  co_return std::variant<T, CoreError>(std::in_place_index<1>, std::move(*error));
}

inline boost::asio::awaitable<std::optional<CoreError>> error_of(boost::asio::awaitable<void> task) {
  std::optional<CoreError> error;
  try {
    co_await std::move(task);
  } catch (const CoreError& e) {
    error.emplace(e);
  }
  co_return error;
}

#pragma GCC diagnostic pop

} // namespace run_sync_detail

template <class T>
T run_sync(boost::asio::awaitable<T> task) {
  std::variant<T, CoreError> outcome =
      boost::asio::co_spawn(tdw::rt(), run_sync_detail::value_or_error(std::move(task)), boost::asio::use_future)
          .get();
  if (outcome.index() == 1) throw std::get<1>(std::move(outcome));
  return std::get<0>(std::move(outcome));
}

inline void run_sync(boost::asio::awaitable<void> task) {
  std::optional<CoreError> error =
      boost::asio::co_spawn(tdw::rt(), run_sync_detail::error_of(std::move(task)), boost::asio::use_future).get();
  if (error) throw std::move(*error);
}

// The CoreError that the task fails with; a test failure when it succeeds.
template <class T>
CoreError failure_of(boost::asio::awaitable<T> task) {
  try {
    run_sync(std::move(task));
  } catch (const CoreError& e) {
    return e;
  }
  ADD_FAILURE() << "the task succeeded";
  return CoreError::config("none");
}

} // namespace tdw::test
