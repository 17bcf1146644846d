/*
 * Exercises the HTTP client against a local test server by checking what goes out on the wire, how
 * connections are kept and reused, how redirects are treated, how transport and TLS failures
 * become CoreError values, and when the trust store is read. Three helpers carry most tests:
 * make_client builds a client with a fixed user agent, get waits for a response, and get_error
 * returns the error a request ends with. Concurrent tests spawn many sends onto tdw::rt() and
 * collect them through futures.
 */
#include "error.h"
#include "http/client.h"
#include "support/http_test_server.h"
#include "support/run_sync.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_future.hpp>

#include <gtest/gtest.h>

#include <future>

namespace tdw::http {
namespace {

using test::CannedResponse;
using test::HttpTestServer;
using test::run_sync;
using std::chrono::milliseconds;

ClientPtr make_client(ClientOptions options = {}) {
  // Set after the caller's options are copied in, so every client sends this agent, which
  // SendsRequestAndReadsAnswer checks in the user-agent header.
  options.user_agent = "Tidewell-Test/1";
  return Client::create(std::move(options));
}

Response get(const ClientPtr& client, const std::string& url, std::optional<milliseconds> timeout = {}) {
  Request r;
  r.url = url;
  r.timeout = timeout;
  // run_sync blocks until the send coroutine finishes and hands back its Response.
  return run_sync(client->send(std::move(r)));
}

CoreError get_error(const ClientPtr& client, const std::string& url, std::optional<milliseconds> timeout = {}) {
  Request r;
  r.url = url;
  r.timeout = timeout;
  // For requests expected to fail; the test reads the kind, detail and message of the returned
  // CoreError.
  return test::failure_of(client->send(std::move(r)));
}

unsigned short closed_port() {
  boost::asio::io_context io;
  // Port 0 lets the system pick a free port, which yields a local port with nobody listening once
  // the acceptor is gone.
  boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  return acceptor.local_endpoint().port(); // closed again when the acceptor goes
}

TEST(HttpClient, SendsRequestAndReadsAnswer) {
  HttpTestServer server;
  server.route("POST", "/api/v1/user", {201, R"({"user":{}})"});
  auto client = make_client();

  Request r;
  r.method = boost::beast::http::verb::post;
  r.url = server.base_url() + "/api/v1/user";
  r.headers = {{"Authorization", "Bearer k"}};
  r.body = R"({"name":"ann"})";
  r.content_type = "application/json";
  const Response res = run_sync(client->send(std::move(r)));

  EXPECT_EQ(res.status, 201u);
  EXPECT_EQ(res.body, R"({"user":{}})");
  const auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].method, "POST");
  EXPECT_EQ(reqs[0].target, "/api/v1/user");
  // The host header carries the port as well as the address.
  EXPECT_EQ(reqs[0].header("host"), "127.0.0.1:" + std::to_string(server.port()));
  EXPECT_EQ(reqs[0].header("user-agent"), "Tidewell-Test/1");
  EXPECT_EQ(reqs[0].header("authorization"), "Bearer k");
  EXPECT_EQ(reqs[0].header("content-type"), "application/json");
  // The client asks for no content encoding, so the body it reads is the server's bytes as sent.
  EXPECT_FALSE(reqs[0].has_header("accept-encoding"));
  EXPECT_EQ(reqs[0].body, R"({"name":"ann"})");
}

TEST(HttpClient, ReusesKeepAliveConnectionAndRecoversWhenServerDroppedIt) {
  HttpTestServer server;
  server.route("GET", "/keep", {200, "a"});
  // Fields in order: status, body, content type, delay before answering, and whether to close the
  // connection after answering.
  server.route("GET", "/drop", {200, "b", "text/plain", milliseconds(0), /*close_silently=*/true});
  auto client = make_client();

  for (int i = 0; i < 3; ++i) EXPECT_EQ(get(client, server.base_url() + "/keep").body, "a");
  // All three requests went over one kept-alive connection.
  EXPECT_EQ(server.connections_accepted(), 1u);
  EXPECT_EQ(client->idle_connections_for_test(), 1u);

  // The server closes the kept connection after answering; the next request
  // must not fail on it.
  EXPECT_EQ(get(client, server.base_url() + "/drop").body, "b");
  EXPECT_EQ(get(client, server.base_url() + "/keep").body, "a");
  // Two connections: the first carried the three /keep requests and /drop, and the last /keep
  // needed a second one after the server closed the first.
  EXPECT_EQ(server.connections_accepted(), 2u);
}

TEST(HttpClient, ConcurrentRequestsShareTheClient) {
  HttpTestServer server;
  // The 5 ms delay keeps the 24 requests in flight together, so the client must open several
  // connections.
  server.route("GET", "/n", {200, "ok", "text/plain", milliseconds(5)});
  auto client = make_client();
  std::vector<std::future<Response>> pending;
  for (int i = 0; i < 24; ++i) {
    Request r;
    r.url = server.base_url() + "/n";
    pending.push_back(boost::asio::co_spawn(tdw::rt(), client->send(std::move(r)), boost::asio::use_future));
  }
  for (auto& f : pending) EXPECT_EQ(f.get().body, "ok");
  EXPECT_EQ(server.requests().size(), 24u);
  // However many connections the burst opened, at most 8 are kept idle afterwards.
  EXPECT_LE(client->idle_connections_for_test(), 8u);
}

TEST(HttpClient, DoesNotFollowRedirects) {
  HttpTestServer server;
  // Empty body and empty content type; the 302 reaches the caller as is and no second request
  // follows.
  server.route("GET", "/old", {302, "", ""});
  auto client = make_client();
  EXPECT_EQ(get(client, server.base_url() + "/old").status, 302u);
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST(HttpClient, TransportFailuresBecomeCoreErrors) {
  HttpTestServer server;
  // The 3000 ms delay is far beyond the 200 ms per-request timeout used at 126, so the request
  // ends as a timeout.
  server.route("GET", "/slow", {200, "{}", "application/json", milliseconds(3000)});
  server.route("GET", "/big", {200, std::string(4096, 'x')});
  CannedResponse resetting;
  resetting.reset = true;
  server.route("GET", "/reset", resetting);
  ClientOptions small;
  // The 4096-byte body of /big exceeds this limit, and that failure is of kind Api rather than
  // Network.
  small.body_limit = 1024;
  auto client = make_client(small);

  const CoreError timeout = get_error(client, server.base_url() + "/slow", milliseconds(200));
  EXPECT_EQ(timeout.kind(), ErrorKind::Network);
  EXPECT_EQ(timeout.detail(), "Zeitüberschreitung");

  const CoreError refused = get_error(client, "http://127.0.0.1:" + std::to_string(closed_port()) + "/");
  EXPECT_EQ(refused.kind(), ErrorKind::Network);
  EXPECT_EQ(refused.message(), "Netzwerkfehler: Server nicht erreichbar (Verbindung abgelehnt)");

  const CoreError reset = get_error(client, server.base_url() + "/reset");
  EXPECT_EQ(reset.kind(), ErrorKind::Network);
  EXPECT_EQ(reset.message(), "Netzwerkfehler: keine Antwort: Verbindung von der Gegenstelle zurückgesetzt");

  const CoreError big = get_error(client, server.base_url() + "/big");
  EXPECT_EQ(big.kind(), ErrorKind::Api);
  EXPECT_EQ(big.detail(), "Unerwartete Antwort: Antwort größer als 1024 Bytes");

  // A wrong scheme, no scheme at all, and an empty host each fail before any connection is made.
  for (const char* url : {"ftp://127.0.0.1/", "not a url", "http:///path"}) {
    const CoreError bad = get_error(client, url);
    EXPECT_EQ(bad.kind(), ErrorKind::Network) << url;
    EXPECT_TRUE(bad.detail().starts_with("ungültige URL")) << bad.detail();
  }
}

TEST(HttpClient, RefusesSelfSignedCertificate) {
  HttpTestServer server(test::self_signed_identity());
  server.route("GET", "/version", {200, R"({"version":"v0.26.0"})"});
  auto client = make_client();
  const CoreError e = get_error(client, "https://localhost:" + std::to_string(server.port()) + "/version");
  EXPECT_EQ(e.kind(), ErrorKind::Network);
  EXPECT_EQ(e.detail(), "Server nicht erreichbar (TLS: Zertifikat ist selbst signiert)");
  // The handshake failed, so no request reached the server.
  EXPECT_TRUE(server.requests().empty());
}

TEST(HttpClient, VerifiesHostNameAndSendsSni) {
  HttpTestServer server(test::localhost_identity());
  server.route("GET", "/health", {200, ""});
  ClientOptions trusting;
  // Adds the test CA so the localhost certificate verifies.
  trusting.extra_ca_pem_for_test = test::test_ca_pem();
  auto client = make_client(trusting);

  const std::string port = std::to_string(server.port());
  EXPECT_EQ(get(client, "https://localhost:" + port + "/health").status, 200u);
  ASSERT_EQ(server.requests().size(), 1u);
  // The server saw the host name as SNI.
  EXPECT_EQ(server.requests()[0].sni, "localhost");

  // The certificate names only "localhost": the same server by address fails.
  const CoreError e = get_error(client, "https://127.0.0.1:" + port + "/health");
  EXPECT_EQ(e.kind(), ErrorKind::Network);
  EXPECT_EQ(e.detail(), "Server nicht erreichbar (TLS: Zertifikat passt nicht zur IP-Adresse)");
}

// The trust store is read by the first https request, not by the client's
// creation: a store that cannot be read fails each https request with the
// reason and leaves plain http alone.
TEST(HttpClient, TrustStoreFailureIsTheHttpsRequestsError) {
  HttpTestServer plain;
  plain.route("GET", "/health", {200, ""});
  HttpTestServer secure(test::localhost_identity());
  secure.route("GET", "/health", {200, ""});
  ClientOptions broken;
  // Text that holds no certificate; creation still succeeds, and the failure appears only on https
  // requests.
  broken.extra_ca_pem_for_test = "no certificate here";
  ClientPtr client;
  ASSERT_NO_THROW(client = make_client(broken));

  // Plain http never reads the trust store and succeeds.
  EXPECT_EQ(get(client, plain.base_url() + "/health").status, 200u);
  // A second attempt fails with the same reason.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const CoreError e = get_error(client, "https://localhost:" + std::to_string(secure.port()) + "/health");
    EXPECT_EQ(e.kind(), ErrorKind::Network);
    EXPECT_EQ(e.detail(), "TLS-Einrichtung fehlgeschlagen: keine Zertifikate im PEM-Text");
  }
  // No https request got as far as the server.
  EXPECT_TRUE(secure.requests().empty());
}

// Many first https requests at once share one context built once.
TEST(HttpClient, ConcurrentFirstHttpsRequestsShareTheContext) {
  HttpTestServer server(test::localhost_identity());
  server.route("GET", "/n", {200, "ok", "text/plain"});
  ClientOptions trusting;
  trusting.extra_ca_pem_for_test = test::test_ca_pem();
  auto client = make_client(trusting);
  std::vector<std::future<Response>> pending;
  // Twelve https requests start at once, before any has built the TLS context.
  for (int i = 0; i < 12; ++i) {
    Request r;
    r.url = "https://localhost:" + std::to_string(server.port()) + "/n";
    pending.push_back(boost::asio::co_spawn(tdw::rt(), client->send(std::move(r)), boost::asio::use_future));
  }
  for (auto& f : pending) EXPECT_EQ(f.get().body, "ok");
  EXPECT_EQ(server.requests().size(), 12u);
}

} // namespace
} // namespace tdw::http
