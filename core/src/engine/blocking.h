#pragma once

// Calls that may block their thread (the Secret Service's synchronous D-Bus
// calls, which can wait for the user to unlock the keyring; file writes that
// flush to storage; outside programs judged within their start window) run on
// a small pool of their own, so that the three worker threads never wait. A
// refresh also reads the local client's status on its threads, which are
// idle then (see refresh.cpp); other computing goes to the compute pool.

#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <exception>
#include <type_traits>
#include <utility>

namespace tdw::engine {

namespace detail {
template <class R>
struct BlockingSignature {
  using type = void(std::exception_ptr, R);
};
template <>
struct BlockingSignature<void> {
  using type = void(std::exception_ptr);
};
} // namespace detail

// The process's pool for blocking calls; built on first use, never shut down.
boost::asio::thread_pool& blocking_pool();

namespace detail {
// Runs `f` on `pool`; the awaiting task resumes on its own executor with f's
// result, or f's exception rethrown. The pool's thread hands its reference to
// the exception on and keeps none, so that the exception is freed where it
// is read, never on the pool while the task reads it.
template <class F>
auto run_on_pool(boost::asio::thread_pool& pool, F f) {
  using R = std::invoke_result_t<F&>;
  using Signature = typename BlockingSignature<R>::type;
  return boost::asio::async_initiate<const boost::asio::use_awaitable_t<>&, Signature>(
      [&pool](auto handler, F call) {
        auto work = boost::asio::make_work_guard(handler);
        boost::asio::post(pool, [handler = std::move(handler), call = std::move(call),
                                 work = std::move(work)]() mutable {
          std::exception_ptr fault;
          if constexpr (std::is_void_v<R>) {
            try {
              call();
            } catch (...) {
              fault = std::current_exception();
            }
            boost::asio::post(work.get_executor(), [handler = std::move(handler), fault = std::move(fault)]() mutable {
              std::move(handler)(fault);
            });
          } else {
            R result{};
            try {
              result = call();
            } catch (...) {
              fault = std::current_exception();
            }
            boost::asio::post(work.get_executor(), [handler = std::move(handler), fault = std::move(fault),
                                                    result = std::move(result)]() mutable {
              std::move(handler)(fault, std::move(result));
            });
          }
        });
      },
      boost::asio::use_awaitable, std::move(f));
}
} // namespace detail

// Runs `f` on the blocking pool; the awaiting task resumes on its own
// executor with f's result, or f's exception rethrown. `f` must own what it
// touches; its result type must be default-constructible (or void). Inside
// a coroutine pass a named lambda (GCC 12 mis-copies a lambda temporary with
// captures that is built inside a co_await expression).
template <class F>
auto run_blocking(F f) {
  return detail::run_on_pool(blocking_pool(), std::move(f));
}

} // namespace tdw::engine
