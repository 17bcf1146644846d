#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/beast/http/verb.hpp>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tdw::http {

struct Request {
  boost::beast::http::verb method = boost::beast::http::verb::get;
  // Absolute "http://" or "https://" URL; path and query already percent-encoded.
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  // Sent with `content_type` when present.
  std::optional<std::string> body;
  std::string content_type;
  // Replaces the client's request time-out for this one exchange.
  std::optional<std::chrono::milliseconds> timeout;
};

struct Response {
  unsigned status = 0;
  std::string body;
  // The "Location" header as sent (empty when there is none); redirects are
  // not followed, so a caller can say where one leads.
  std::string location;
};

struct ClientOptions {
  std::string user_agent;
  std::chrono::milliseconds connect_timeout{5000};
  // Covers the whole exchange, from connecting until the body has been read.
  std::chrono::milliseconds request_timeout{15000};
  // Larger bodies fail the exchange instead of filling memory.
  std::size_t body_limit = std::size_t{64} << 20;
  // Idle keep-alive connections are dropped after this long.
  std::chrono::milliseconds idle_timeout{30000};
  // PEM certificates trusted in addition to the system store. Tests only.
  std::string extra_ca_pem_for_test;
};

// An HTTP/1.1 client over the core's worker pool. TLS verifies the peer against
// the system trust store with the host-name (or IP address) check, and sends
// SNI for names; the trust store is read by the first https request. Keep-alive
// connections are reused per scheme, host and port.
// Redirects are not followed. Safe for concurrent use from any thread.
//
// Failures are thrown as CoreError through CoreError::from_http_error: Timeout
// for either time-out, Connect when no connection (TCP or TLS) could be made,
// Decode when the response body could not be read, Other for the rest.
class Client : public std::enable_shared_from_this<Client> {
public:
  static std::shared_ptr<Client> create(ClientOptions options);
  virtual ~Client() = default;

  virtual boost::asio::awaitable<Response> send(Request request) = 0;

  // Idle connections currently kept for reuse. For tests.
  virtual std::size_t idle_connections_for_test() const = 0;

protected:
  Client() = default;
};

using ClientPtr = std::shared_ptr<Client>;

} // namespace tdw::http
