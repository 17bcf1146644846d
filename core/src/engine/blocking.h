#pragma once

// Calls that may block their thread (the Secret Service's synchronous D-Bus
// calls, which can wait for the user to unlock the keyring; file writes that
// flush to storage; outside programs judged within their start window) run on
// a small pool of their own, so that the three worker threads never wait.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <type_traits>
#include <utility>

namespace tdw::engine {

// The process's pool for blocking calls; built on first use, never shut down.
boost::asio::thread_pool& blocking_pool();

// Runs `f` on the blocking pool and resumes the awaiting task on its own
// executor with f's result or exception. `f` must own what it touches.
template <class F>
auto run_blocking(F f) -> boost::asio::awaitable<std::invoke_result_t<F&>> {
  using R = std::invoke_result_t<F&>;
  co_return co_await boost::asio::co_spawn(
      blocking_pool(),
      [f = std::move(f)]() mutable -> boost::asio::awaitable<R> {
        if constexpr (std::is_void_v<R>) {
          f();
          co_return;
        } else {
          co_return f();
        }
      },
      boost::asio::use_awaitable);
}

} // namespace tdw::engine
