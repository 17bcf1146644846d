/*
 * Test client for loopback servers. Each public call builds its own io_context, runs one coroutine
 * to completion on the calling thread and rethrows its failure there. exchange_raw writes byte
 * steps and collects what the server sends until it closes or the guard expires. http_call sends
 * one Beast request with a fixed bearer token and parses the body as JSON when it can.
 */
#include "support/loopback_http.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/json/parse.hpp>
#include <array>
#include <stdexcept>

namespace tdw::testing {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using asio::ip::tcp;
constexpr auto kUse = asio::as_tuple(asio::use_awaitable);

tcp::endpoint loopback(std::uint16_t port) { return {asio::ip::address_v4::loopback(), port}; }

asio::awaitable<void> run_raw(std::uint16_t port, const std::vector<RawStep>& steps,
                              bool half_close, std::chrono::milliseconds guard,
                              RawExchange& out) {
  auto executor = co_await asio::this_coro::executor;
  beast::tcp_stream stream(executor);
  // The deadline counts from here across the whole exchange and bounds the connect and the reads
  // made through the stream.
  stream.expires_after(guard);
  auto [connect_ec] = co_await stream.async_connect(loopback(port), kUse);
  if (connect_ec) throw std::runtime_error("connect: " + connect_ec.message());
  for (const RawStep& step : steps) {
    if (step.pause_before.count() > 0) {
      asio::steady_timer timer(executor, step.pause_before);
      co_await timer.async_wait(kUse);
    }
    auto [ec, n] = co_await asio::async_write(stream.socket(), asio::buffer(step.bytes), kUse);
    // A failed write stops the writing, but whatever the server sent is still read below.
    if (ec) break;
  }
  if (half_close) {
    boost::system::error_code ignored;
    // Shutting down only the sending side lets the server see end of stream while this side can
    // still read its answer.
    stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
  }
  std::array<char, 4096> chunk{};
  for (;;) {
    auto [ec, n] = co_await stream.async_read_some(asio::buffer(chunk), kUse);
    // Bytes are appended before the error check, so nothing received is lost whatever ends the
    // read.
    out.received.append(chunk.data(), n);
    if (ec) {
      // Any error other than the guard's timeout, including end of stream and a reset, counts as
      // the peer closing.
      out.closed_by_peer = ec != beast::error::timeout;
      break;
    }
  }
}

asio::awaitable<void> run_call(std::uint16_t port, http::verb method, std::string_view target,
                               std::string_view body, HttpReply& out) {
  beast::tcp_stream stream(co_await asio::this_coro::executor);
  stream.expires_after(std::chrono::seconds(10));
  auto [connect_ec] = co_await stream.async_connect(loopback(port), kUse);
  if (connect_ec) throw std::runtime_error("connect: " + connect_ec.message());
  http::request<http::string_body> request{method, target, 11};
  request.set(http::field::host, "127.0.0.1:" + std::to_string(port));
  request.set(http::field::authorization, "Bearer qirv");
  if (!body.empty()) {
    request.set(http::field::content_type, "application/json");
    request.body() = std::string(body);
  }
  request.prepare_payload();
  auto [write_ec, written] = co_await http::async_write(stream, request, kUse);
  if (write_ec) throw std::runtime_error("write: " + write_ec.message());
  beast::flat_buffer buffer;
  http::response<http::string_body> response;
  auto [read_ec, read] = co_await http::async_read(stream, buffer, response, kUse);
  if (read_ec) throw std::runtime_error("read: " + read_ec.message());
  out.status = response.result_int();
  out.reason = std::string(response.reason());
  out.body = response.body();
  boost::system::error_code json_ec;
  // The error-code overload leaves json null for a body that is not JSON, including an empty body,
  // instead of throwing.
  out.json = boost::json::parse(out.body, json_ec);
  if (json_ec) out.json = nullptr;
}

template <typename Task>
void run_to_end(Task task) {
  asio::io_context io;
  std::exception_ptr failure;
  // The completion handler receives the coroutine's exception, if any; it is rethrown after run()
  // returns so it reaches the test on its own thread.
  asio::co_spawn(io, std::move(task), [&](std::exception_ptr e) { failure = e; });
  io.run();
  if (failure) std::rethrow_exception(failure);
}

} // namespace

RawExchange exchange_raw(std::uint16_t port, const std::vector<RawStep>& steps, bool half_close,
                         std::chrono::milliseconds guard) {
  RawExchange out;
  run_to_end(run_raw(port, steps, half_close, guard, out));
  return out;
}

HttpReply http_call(std::uint16_t port, http::verb method, std::string_view target,
                    std::string_view body) {
  HttpReply out;
  run_to_end(run_call(port, method, target, body, out));
  return out;
}

std::uint16_t port_of(std::string_view base_url) {
  const std::size_t colon = base_url.rfind(':');
  return static_cast<std::uint16_t>(std::stoul(std::string(base_url.substr(colon + 1))));
}

} // namespace tdw::testing
