#pragma once

// Reading one request of the demo server: the head up to its blank line, the
// request line and Content-Length, then the announced body.

#include <boost/asio/awaitable.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tdw::demo {

struct Limits {
  // Reading the whole request, and later writing the answer, must each end
  // within this time.
  std::chrono::milliseconds timeout{10'000};
  // A head without its blank line is given up once it grows beyond this.
  std::size_t max_head = 1'048'576;
  // A request that announces a longer body is given up.
  std::size_t max_body = 1'048'576;
};

struct Request {
  std::string method;
  std::string target; // path and optional query, as received
  std::string body;
};

struct Head {
  std::string method;
  std::string target;
  std::uint64_t content_length = 0;
};

// The request line and the body length of a decoded head; nothing when the
// request line lacks a method or a target.
std::optional<Head> parse_head(std::string_view head);

// Reads one request; nothing when the connection ends or fails before the
// head is complete, the head or the announced body is too long, the request
// line is incomplete, or the time-out passes.
boost::asio::awaitable<std::optional<Request>> read_request(boost::beast::tcp_stream& stream,
                                                            Limits limits);

} // namespace tdw::demo
