#pragma once

// Runs an awaitable on the core's worker pool and waits for it on the calling
// (test) thread; exceptions come back to the caller.

#include "error.h"
#include "runtime.h"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <gtest/gtest.h>

namespace tdw::test {

template <class T>
T run_sync(boost::asio::awaitable<T> task) {
  return boost::asio::co_spawn(tdw::rt(), std::move(task), boost::asio::use_future).get();
}

inline void run_sync(boost::asio::awaitable<void> task) {
  boost::asio::co_spawn(tdw::rt(), std::move(task), boost::asio::use_future).get();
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
