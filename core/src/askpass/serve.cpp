#include "askpass/serve.h"

#include "runtime.h"
#include "utf8.h"

#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <chrono>

namespace tdw::askpass {
namespace {

namespace asio = boost::asio;
using asio::experimental::awaitable_operators::operator||;
using Socket = asio::local::stream_protocol::socket;

constexpr std::size_t kMaxLine = 8192;
constexpr std::chrono::seconds kReadLimit{2};
// Pause after a failed accept (for example when no descriptor is free), so
// that a lasting failure does not spin a worker.
constexpr std::chrono::milliseconds kAcceptBackoff{100};

bool same_user(Socket& socket) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(socket.native_handle(), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == ::geteuid();
}

asio::awaitable<void> serve_connection(Socket socket, Answer answer_line) {
  if (!same_user(socket)) co_return;

  std::string buffer;
  asio::steady_timer timer(co_await asio::this_coro::executor, kReadLimit);
  auto read = co_await (asio::async_read_until(socket, asio::dynamic_buffer(buffer, kMaxLine), '\n',
                                               asio::as_tuple(asio::use_awaitable)) ||
                        timer.async_wait(asio::as_tuple(asio::use_awaitable)));
  if (read.index() != 0) co_return; // time-out: no answer
  auto [ec, length] = std::get<0>(read);

  std::string answer;
  if (!ec) {
    buffer.resize(length);
  } else if (ec == asio::error::eof) {
    if (buffer.empty()) co_return; // closed before sending anything
  } else if (ec == asio::error::not_found) {
    answer = "ERR\n"; // longer than any request can be
  } else {
    co_return;
  }
  if (answer.empty()) {
    if (!util::is_valid_utf8(buffer)) co_return;
    answer = answer_line(buffer);
  }
  co_await asio::async_write(socket, asio::buffer(answer), asio::as_tuple(asio::use_awaitable));
}

} // namespace

// Each connection runs on a strand of its own, so that its read and its time
// limit, which cancel each other, never complete at once on two threads.
asio::awaitable<void> accept_loop(std::shared_ptr<asio::local::stream_protocol::acceptor> acceptor, Answer answer) {
  auto executor = co_await asio::this_coro::executor;
  for (;;) {
    auto [ec, socket] =
        co_await acceptor->async_accept(asio::make_strand(rt()), asio::as_tuple(asio::use_awaitable));
    if (ec) {
      if (!acceptor->is_open()) co_return;
      asio::steady_timer pause(executor, kAcceptBackoff);
      co_await pause.async_wait(asio::as_tuple(asio::use_awaitable));
      continue;
    }
    const auto strand = socket.get_executor();
    asio::co_spawn(strand, serve_connection(std::move(socket), answer), asio::detached);
  }
}

} // namespace tdw::askpass
