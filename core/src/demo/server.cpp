/*
 * Runs the demo server. Demo::start binds a listening socket to port 0 on loopback, reads back the
 * port the system chose, and spawns accept_loop on the pool. Each accepted socket gets a strand of
 * its own and a serve coroutine. That coroutine reads one request, has the shared ApiState answer
 * it under a mutex, writes the answer as sorted JSON with Connection: close, and shuts the socket.
 * The accept loop and every serve coroutine hold the one Shared through a shared_ptr.
 */
#include "demo/server.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <memory>
#include <mutex>

#include "demo/api_state.h"
#include "demo/json_write.h"
#include "error.h"
#include "error_text.h"

namespace tdw::demo {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using asio::ip::tcp;

// Connections on different strands run on the pool's threads at the same time, so every call into
// state takes the mutex first.
struct Shared {
  std::mutex mutex;
  ApiState state;
};

// Throws an errno-based CoreError when the code maps to a nonzero system number; otherwise it
// throws a configuration error carrying the code's text.
[[noreturn]] void fail(const boost::system::error_code& ec) {
  if (const int number = system_error_number(ec); number != 0) throw CoreError::from_errno(number);
  throw CoreError::config(error_text(ec));
}

asio::awaitable<void> serve(tcp::socket socket, std::shared_ptr<Shared> shared, Limits limits) {
  boost::beast::tcp_stream stream(std::move(socket));
  std::optional<Request> request = co_await read_request(stream, limits);
  // A request that could not be read gets no answer; the socket is simply shut and closed.
  if (request) {
    Answer answer;
    {
      const std::lock_guard lock(shared->mutex);
      answer = shared->state.handle(request->method, request->target, request->body);
    }
    http::response<http::string_body> response;
    response.version(11);
    response.result(answer.status);
    // The reason phrase stays "OK" whatever the status.
    response.reason("OK");
    response.set(http::field::content_type, "application/json");
    response.body() = write_sorted(answer.body);
    response.content_length(response.body().size());
    response.set(http::field::connection, "close");
    // The read's deadline may be nearly used up, so the write gets a full time-out of its own.
    stream.expires_after(limits.timeout);
    // The write's outcome is ignored because the socket is closed below either way.
    co_await http::async_write(stream, response, asio::as_tuple(asio::use_awaitable));
  }
  // The peer or the time-out may already have closed the socket, so errors from shutdown and close
  // are dropped.
  boost::system::error_code ignored;
  stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
  stream.socket().close(ignored);
}

// Each connection runs on a strand of its own: its coroutine and the stream's
// time-out handler both close the socket, and must never do so at once on
// two threads of the pool.
asio::awaitable<void> accept_loop(tcp::acceptor acceptor, std::shared_ptr<Shared> shared,
                                  Limits limits) {
  for (;;) {
    auto [ec, socket] = co_await acceptor.async_accept(asio::make_strand(acceptor.get_executor()),
                                                       asio::as_tuple(asio::use_awaitable));
    // The acceptor is non-blocking, so these codes only mean no connection was ready yet, and the
    // loop waits again.
    if (ec == asio::error::would_block || ec == asio::error::try_again) continue;
    if (ec) break; // the server stops accepting for good
    const auto strand = socket.get_executor();
    // The coroutine starts on the socket's own strand, the same one its stream's timer uses.
    asio::co_spawn(strand, serve(std::move(socket), shared, limits), asio::detached);
  }
}

} // namespace

std::string Demo::start(asio::io_context& pool) { return start(pool, Limits{}); }

std::string Demo::start(asio::io_context& pool, const Limits& limits) {
  boost::system::error_code ec;
  tcp::acceptor acceptor(pool);
  // Port 0 lets the system pick a free port, which local_endpoint reports below.
  const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), 0);
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (!ec) acceptor.non_blocking(true, ec);
  // The port is read back only when every earlier step succeeded; otherwise the error from that
  // step is kept.
  const tcp::endpoint local = ec ? tcp::endpoint() : acceptor.local_endpoint(ec);
  if (ec) fail(ec); // the acceptor closes its socket as it goes
  asio::co_spawn(pool, accept_loop(std::move(acceptor), std::make_shared<Shared>(), limits),
                 asio::detached);
  return "http://127.0.0.1:" + std::to_string(local.port());
}

} // namespace tdw::demo
