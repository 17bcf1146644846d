#include "vnc/socket_connection.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <vector>

#include "vnc/error.h"

namespace tdw::vnc {

namespace asio = boost::asio;
using asio::ip::tcp;

// A name lookup runs outside the pool and cannot be interrupted; it reports
// into this state, which outlives a connect that gave up waiting for it.
struct SocketConnection::Resolution {
  explicit Resolution(const Strand& strand) : resolver(strand) {}
  tcp::resolver resolver;
  bool done = false;
  boost::system::error_code error;
  tcp::resolver::results_type results;
  asio::steady_timer* waiter = nullptr;  // strand only
};

SocketConnection::SocketConnection(const Strand& strand)
    : strand_(strand), socket_(strand), resolve_wake_(strand) {}

std::string SocketConnection::address_text(const std::string& host, std::uint16_t port) {
  if (host.find(':') != std::string::npos) return "[" + host + "]:" + std::to_string(port);
  return host + ":" + std::to_string(port);
}

asio::awaitable<void> SocketConnection::connect(std::string host, std::uint16_t port) {
  if (aborted_) throw VncError::io(asio::error::operation_aborted);
  std::vector<tcp::endpoint> endpoints;
  boost::system::error_code parse_error;
  const auto address = asio::ip::make_address(host, parse_error);
  if (!parse_error) {
    endpoints.emplace_back(address, port);
  } else {
    auto resolution = std::make_shared<Resolution>(strand_);
    asio::co_spawn(
        strand_,
        [resolution, host, port]() -> asio::awaitable<void> {
          auto [ec, results] = co_await resolution->resolver.async_resolve(host, std::to_string(port),
                                                                            asio::as_tuple(asio::use_awaitable));
          resolution->done = true;
          resolution->error = ec;
          resolution->results = std::move(results);
          if (resolution->waiter) resolution->waiter->cancel();
        },
        asio::detached);
    resolution->waiter = &resolve_wake_;
    while (!resolution->done && !aborted_) {
      resolve_wake_.expires_at(asio::steady_timer::time_point::max());
      co_await resolve_wake_.async_wait(asio::as_tuple(asio::use_awaitable));
    }
    resolution->waiter = nullptr;
    if (aborted_) {
      resolution->resolver.cancel();
      throw VncError::io(asio::error::operation_aborted);
    }
    if (resolution->error) throw VncError::io(resolution->error);
    for (const auto& entry : resolution->results) endpoints.push_back(entry.endpoint());
  }
  auto [ec, endpoint] = co_await asio::async_connect(socket_, endpoints, asio::as_tuple(asio::use_awaitable));
  if (aborted_) throw VncError::io(asio::error::operation_aborted);
  if (ec) throw VncError::io(ec);
}

void SocketConnection::set_no_delay() {
  boost::system::error_code ec;
  socket_.set_option(tcp::no_delay(true), ec);
  if (ec) throw VncError::io(ec);
}

asio::awaitable<std::size_t> SocketConnection::read_some(std::span<std::uint8_t> buffer) {
  if (aborted_) throw VncError::io(asio::error::operation_aborted);
  auto [ec, n] = co_await socket_.async_read_some(asio::buffer(buffer.data(), buffer.size()),
                                                  asio::as_tuple(asio::use_awaitable));
  if (aborted_) throw VncError::io(asio::error::operation_aborted);
  if (ec == asio::error::eof) co_return 0;
  if (ec) throw VncError::io(ec);
  co_return n;
}

asio::awaitable<void> SocketConnection::write_all(std::span<const std::uint8_t> bytes) {
  if (aborted_) throw VncError::io(asio::error::operation_aborted);
  auto [ec, n] = co_await asio::async_write(socket_, asio::buffer(bytes.data(), bytes.size()),
                                            asio::as_tuple(asio::use_awaitable));
  if (aborted_) throw VncError::io(asio::error::operation_aborted);
  if (ec) throw VncError::io(ec);
  if (n != bytes.size()) throw VncError::io_write_zero();
}

void SocketConnection::shutdown_send() {
  boost::system::error_code ignored;
  socket_.shutdown(tcp::socket::shutdown_send, ignored);
}

void SocketConnection::abort() {
  aborted_ = true;
  resolve_wake_.cancel();
  boost::system::error_code ignored;
  socket_.close(ignored);
}

} // namespace tdw::vnc
