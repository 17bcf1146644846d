#include "vnc/socket_connection.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <algorithm>
#include <vector>

#include "vnc/error.h"

namespace tdw::vnc {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

// The most a read waits for at once.
constexpr std::size_t kMaxLowWater = std::size_t{512} << 10;

} // namespace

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

void SocketConnection::set_options() {
  boost::system::error_code ec;
  socket_.set_option(tcp::no_delay(true), ec);
  // Reads and writes are tried at once and wait only when the socket is not
  // ready (see read_some).
  if (!ec) socket_.non_blocking(true, ec);
  if (ec) throw VncError::io(ec);
}

namespace {

bool not_ready(const boost::system::error_code& ec) {
  return ec == asio::error::would_block || ec == asio::error::try_again;
}

} // namespace

asio::awaitable<std::size_t> SocketConnection::read_some(std::span<std::uint8_t> buffer) {
  // What has arrived is taken at once, on the thread that asks for it; only
  // an empty socket costs a wait for readiness, and with it a trip through
  // the I/O context. Such a wait lasts until as many bytes have come as the reader
  // needs to go on (up to kMaxLowWater), so that a large rectangle costs few
  // trips: the socket reports readiness only from its low-water mark on (or
  // at the end of the data).
  const int wanted = static_cast<int>(std::clamp<std::size_t>(std::min(expected_, buffer.size()), 1, kMaxLowWater));
  expected_ = 1;
  for (;;) {
    if (aborted_) throw VncError::io(asio::error::operation_aborted);
    boost::system::error_code ec;
    const std::size_t n = socket_.read_some(asio::buffer(buffer.data(), buffer.size()), ec);
    if (!ec) co_return n;
    if (ec == asio::error::eof) co_return 0;
    if (!not_ready(ec)) throw VncError::io(ec);
    if (wanted != low_water_) {
      boost::system::error_code ignored;  // without it the wait only ends sooner
      socket_.set_option(asio::socket_base::receive_low_watermark(wanted), ignored);
      low_water_ = wanted;
    }
    auto [wait_error] = co_await socket_.async_wait(tcp::socket::wait_read, asio::as_tuple(asio::use_awaitable));
    if (aborted_) throw VncError::io(asio::error::operation_aborted);
    if (wait_error) throw VncError::io(wait_error);
  }
}

asio::awaitable<void> SocketConnection::write_all(std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    if (aborted_) throw VncError::io(asio::error::operation_aborted);
    boost::system::error_code ec;
    const std::size_t n = socket_.write_some(asio::buffer(bytes.data() + done, bytes.size() - done), ec);
    if (!ec) {
      if (n == 0) throw VncError::io_write_zero();
      done += n;
      continue;
    }
    if (!not_ready(ec)) throw VncError::io(ec);
    auto [wait_error] = co_await socket_.async_wait(tcp::socket::wait_write, asio::as_tuple(asio::use_awaitable));
    if (aborted_) throw VncError::io(asio::error::operation_aborted);
    if (wait_error) throw VncError::io(wait_error);
  }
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
