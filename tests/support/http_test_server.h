#pragma once

// A small HTTP/1.1 server on 127.0.0.1 for tests: routes map a method and a
// request target to a canned answer; every request is recorded. Optionally
// speaks TLS with a given certificate. Runs on its own thread, never on the
// core's worker pool.
//
//   tdw::test::HttpTestServer server;
//   server.route("GET", "/api/v1/node", {200, R"({"nodes":[]})"});
//   client.get(server.base_url() + "/api/v1/node");
//   EXPECT_EQ(server.requests().at(0).header("authorization"), "Bearer k");

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tdw::test {

struct CannedResponse {
  unsigned status = 200;
  std::string body;
  std::string content_type = "application/json";
  // Wait this long before answering.
  std::chrono::milliseconds delay{0};
  // Close the connection after answering without announcing it ("Connection:
  // close" is not sent), as a server ending an idle keep-alive connection does.
  bool close_silently = false;
  // Sent as the "Location" header when not empty.
  std::string location;
  // Reset the connection in place of answering (closed with a zero linger
  // time, so that the client reads ECONNRESET).
  bool reset = false;
};

struct RecordedRequest {
  std::string method;
  std::string target; // path and query as sent
  std::map<std::string, std::string> headers; // names in lower case
  std::string body;
  std::string sni; // server name the TLS client asked for ("" without TLS or SNI)

  // The header's value, or "" when it was not sent.
  std::string header(const std::string& lower_case_name) const;
  bool has_header(const std::string& lower_case_name) const { return headers.count(lower_case_name) != 0; }
};

struct TlsIdentity {
  std::string certificate_pem;
  std::string private_key_pem;
};

class HttpTestServer {
public:
  explicit HttpTestServer(std::optional<TlsIdentity> tls = std::nullopt);
  ~HttpTestServer();
  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;

  // Answer `method` and `target`. A target with "?" must match exactly; one
  // without matches that path with any query. Later routes replace earlier ones.
  void route(const std::string& method, const std::string& target, CannedResponse response);
  // The answer for requests that match no route (default: 404, "404 page not found").
  void fallback(CannedResponse response);

  unsigned short port() const;
  // "http://127.0.0.1:{port}" (or https).
  std::string base_url() const;

  std::vector<RecordedRequest> requests() const;
  std::size_t connections_accepted() const;

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The PEM files under tests/data/http: a test CA, a certificate for
// "localhost" signed by it, and a self-signed certificate.
std::string read_test_file(const std::string& relative_path);
TlsIdentity localhost_identity();
TlsIdentity self_signed_identity();
std::string test_ca_pem();

} // namespace tdw::test
