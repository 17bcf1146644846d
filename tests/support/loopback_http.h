#pragma once

// A small HTTP client for tests against servers on 127.0.0.1: raw byte
// exchanges for the edge cases of request reading, and whole requests through
// Beast for everything else. Each call runs its own I/O context and is bounded
// by a guard time-out.

#include <boost/beast/http/verb.hpp>
#include <boost/json/value.hpp>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tdw::testing {

struct RawExchange {
  std::string received; // every byte the server sent
  bool closed_by_peer = false; // the server closed (not our guard time-out)
};

struct RawStep {
  std::string bytes;
  std::chrono::milliseconds pause_before{0};
};

// Connects, writes the steps in order (a write failure ends the writing),
// shuts down the sending side when `half_close` is set, then reads until the
// server closes or `guard` passes.
RawExchange exchange_raw(std::uint16_t port, const std::vector<RawStep>& steps,
                         bool half_close = false,
                         std::chrono::milliseconds guard = std::chrono::seconds(10));

struct HttpReply {
  unsigned status = 0;
  std::string reason;
  std::string body;
  boost::json::value json; // null when the body is not JSON
};

// One request with a bearer token and, when `body` is not empty, a JSON body.
HttpReply http_call(std::uint16_t port, boost::beast::http::verb method, std::string_view target,
                    std::string_view body = {});

// The port of a base URL "http://127.0.0.1:{port}".
std::uint16_t port_of(std::string_view base_url);

} // namespace tdw::testing
