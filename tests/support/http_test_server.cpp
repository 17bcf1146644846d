/*
 * Runs a loopback HTTP/1.1 server for tests on a background thread that owns one io_context. The
 * constructor binds an OS-chosen port and spawns an accept loop. Each accepted socket gets its own
 * coroutine session, which may first do a TLS handshake and then serves requests one after another
 * on that connection. Every request is recorded and answered from the route table or the fallback.
 * Routes, fallback and the record list are shared between the test thread and the server thread
 * under one mutex.
 */
#include "support/http_test_server.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/build_paths.h"

namespace tdw::test {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = net::ip::tcp;

// as_tuple makes each awaited operation hand back its error code in a tuple instead of throwing,
// so the coroutines branch on the error code rather than catching exceptions.
constexpr auto kAwait = net::as_tuple(net::use_awaitable);

// Header names are stored lower-cased so lookups ignore case; the cast to unsigned char keeps
// tolower defined for bytes above 127.
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

} // namespace

// Uses find rather than operator[], so a const lookup of an absent header yields "" without
// inserting it.
std::string RecordedRequest::header(const std::string& lower_case_name) const {
  auto it = headers.find(lower_case_name);
  return it == headers.end() ? std::string() : it->second;
}

struct HttpTestServer::Impl {
  net::io_context io;
  tcp::acceptor acceptor{io};
  std::optional<net::ssl::context> tls;
  std::thread thread;

  mutable std::mutex mutex;
  // Keys join the method and target with one space, e.g. "GET /a?x=1"; route() and answer_for
  // build them the same way.
  std::map<std::string, CannedResponse> routes; // "METHOD target"
  CannedResponse fallback{404, "404 page not found", "text/plain"};
  std::vector<RecordedRequest> requests;
  // Atomic because the accept loop increments it on the server thread while connections_accepted
  // reads it from the test thread without the mutex.
  std::atomic<std::size_t> connections{0};

  // Tries the exact target first, then the target with its query stripped. For "GET /a?x=1" it
  // looks up "GET /a?x=1", then "GET /a", then falls back. A target without "?" looks up the same
  // key twice. It returns a copy, so the caller keeps using the answer after the lock is released.
  CannedResponse answer_for(const RecordedRequest& req) {
    std::lock_guard lock(mutex);
    if (auto it = routes.find(req.method + " " + req.target); it != routes.end()) return it->second;
    const std::string path = req.target.substr(0, req.target.find('?'));
    if (auto it = routes.find(req.method + " " + path); it != routes.end()) return it->second;
    return fallback;
  }

  // Templated over the plain TCP stream and the TLS stream so one loop serves both; it ends when a
  // read fails, which includes the client closing the connection.
  template <class Stream>
  net::awaitable<void> serve(Stream& stream, const std::string& sni) {
    // The buffer lives across iterations because a read may take in bytes that belong to the next
    // pipelined request.
    beast::flat_buffer buffer;
    for (;;) {
      http::request<http::string_body> req;
      auto [read_ec, n] = co_await http::async_read(stream, buffer, req, kAwait);
      (void)n;
      if (read_ec) co_return;

      RecordedRequest rec;
      rec.method = std::string(req.method_string());
      rec.target = std::string(req.target());
      for (const auto& field : req) rec.headers[lower(std::string(field.name_string()))] = std::string(field.value());
      rec.body = req.body();
      rec.sni = sni;
      const CannedResponse canned = answer_for(rec);
      {
        // The request is recorded before any reset, delay or write, so a test sees it even when
        // the connection is then reset or the write fails.
        std::lock_guard lock(mutex);
        requests.push_back(std::move(rec));
      }

      // A linger of zero seconds makes close() send a reset instead of an orderly end; no response
      // is written.
      if (canned.reset) {
        auto& socket = beast::get_lowest_layer(stream).socket();
        socket.set_option(net::socket_base::linger(true, 0));
        socket.close();
        co_return;
      }
      // The wait holds only this connection's coroutine; other sessions on the same io_context
      // keep running.
      if (canned.delay.count() > 0) {
        net::steady_timer timer(co_await net::this_coro::executor, canned.delay);
        co_await timer.async_wait(kAwait);
      }

      // 11 is HTTP/1.1 in Beast's version encoding; the status cast takes any unsigned value.
      http::response<http::string_body> res{static_cast<http::status>(canned.status), 11};
      res.set(http::field::server, "tidewell-test");
      if (!canned.content_type.empty()) res.set(http::field::content_type, canned.content_type);
      if (!canned.location.empty()) res.set(http::field::location, canned.location);
      res.body() = canned.body;
      // Mirrors the request's keep-alive, so a request asking to close gets a response that says
      // so; prepare_payload then sets the body length.
      res.keep_alive(req.keep_alive());
      res.prepare_payload();
      auto [write_ec, written] = co_await http::async_write(stream, res, kAwait);
      (void)written;
      // close_silently ends the loop after a response that promised to keep the connection open.
      if (write_ec || !req.keep_alive() || canned.close_silently) co_return;
    }
  }

  // Without TLS it shuts down the sending side after serving, so the client reads an orderly end
  // of stream; errors there are ignored.
  net::awaitable<void> session(tcp::socket socket) {
    if (!tls) {
      beast::tcp_stream stream(std::move(socket));
      co_await serve(stream, std::string());
      boost::system::error_code ignored;
      stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
      co_return;
    }
    beast::ssl_stream<beast::tcp_stream> stream(beast::tcp_stream(std::move(socket)), *tls);
    auto [ec] = co_await stream.async_handshake(net::ssl::stream_base::server, kAwait);
    if (ec) co_return;
    // The server name is taken from the OpenSSL handle after the handshake; it is null when the
    // client sent none, and is then recorded as "".
    const char* sni = SSL_get_servername(stream.native_handle(), TLSEXT_NAMETYPE_host_name);
    co_await serve(stream, sni ? sni : "");
    co_await stream.async_shutdown(kAwait);
  }

  net::awaitable<void> accept_loop() {
    for (;;) {
      auto [ec, socket] = co_await acceptor.async_accept(kAwait);
      if (ec) co_return;
      // Counted before the session starts, so a connection whose TLS handshake fails still counts.
      ++connections;
      // Sessions are detached and nothing tracks them; any still open are left unfinished when the
      // destructor stops the context.
      net::co_spawn(io, session(std::move(socket)), net::detached);
    }
  }
};

// TLS is set up before the accept loop starts, because sessions read impl_->tls on the server
// thread. Port 0 lets the OS pick a free port. A bad certificate or key throws from the
// constructor.
HttpTestServer::HttpTestServer(std::optional<TlsIdentity> tls) : impl_(std::make_unique<Impl>()) {
  if (tls) {
    impl_->tls.emplace(net::ssl::context::tls_server);
    impl_->tls->use_certificate_chain(net::buffer(tls->certificate_pem));
    impl_->tls->use_private_key(net::buffer(tls->private_key_pem), net::ssl::context::pem);
  }
  tcp::endpoint endpoint(net::ip::make_address("127.0.0.1"), 0);
  impl_->acceptor.open(endpoint.protocol());
  impl_->acceptor.set_option(tcp::acceptor::reuse_address(true));
  impl_->acceptor.bind(endpoint);
  impl_->acceptor.listen();
  net::co_spawn(impl_->io, impl_->accept_loop(), net::detached);
  // Started last, after the acceptor listens, so a client can connect as soon as the constructor
  // returns.
  impl_->thread = std::thread([this] { impl_->io.run(); });
}

// stop() makes run() return on the server thread and join() waits for it, so no session touches
// Impl once the destructor goes on.
HttpTestServer::~HttpTestServer() {
  impl_->io.stop();
  impl_->thread.join();
}

void HttpTestServer::route(const std::string& method, const std::string& target, CannedResponse response) {
  std::lock_guard lock(impl_->mutex);
  // operator[] replaces an existing entry with the same key, so a later route wins.
  impl_->routes[method + " " + target] = std::move(response);
}

void HttpTestServer::fallback(CannedResponse response) {
  std::lock_guard lock(impl_->mutex);
  impl_->fallback = std::move(response);
}

// Reads back the port the OS chose when binding to port 0.
unsigned short HttpTestServer::port() const { return impl_->acceptor.local_endpoint().port(); }

std::string HttpTestServer::base_url() const {
  return std::string(impl_->tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port());
}

// Returns a copy under the lock, so a test can inspect it while the server keeps appending.
std::vector<RecordedRequest> HttpTestServer::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

std::size_t HttpTestServer::connections_accepted() const { return impl_->connections.load(); }

// Reads the file in binary mode; a file that cannot be opened throws runtime_error naming the full
// path.
std::string read_test_file(const std::string& relative_path) {
  const std::string path = std::string(tdw::test::data_dir()) + "/" + relative_path;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("missing test file " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TlsIdentity localhost_identity() {
  return {read_test_file("http/localhost.pem"), read_test_file("http/localhost.key")};
}

TlsIdentity self_signed_identity() {
  return {read_test_file("http/self_signed.pem"), read_test_file("http/self_signed.key")};
}

std::string test_ca_pem() { return read_test_file("http/test_ca.pem"); }

} // namespace tdw::test
