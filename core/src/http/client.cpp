/*
 * Sends HTTP/1.1 requests over plain TCP or TLS and reuses kept-alive connections by pool key.
 * send parses the URL and builds the request once. It then takes an idle connection or opens a new
 * one (resolve, connect, handshake) and runs the write-and-read exchange on that connection's
 * strand. A response that allows keep-alive puts its connection back on a per-key idle list
 * guarded by a mutex; otherwise the connection is destroyed when send returns. Transport errors
 * travel as TransportFailure and become CoreError only at the end of send, so a reused connection
 * that turns out stale can be retried once on a fresh one.
 */
#include "http/client.h"

#include "error.h"
#include "error_text.h"
#include "http/target.h"
#include "http/tls.h"
#include "runtime.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace tdw::http {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;
using Strand = net::strand<net::io_context::executor_type>;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;
using namespace net::experimental::awaitable_operators;

// Completion token that yields the error code and results as a tuple instead of throwing, so each
// step can map its own error code to an HttpFailure.
constexpr auto kAwait = net::as_tuple(net::use_awaitable);
// Upper bound on idle connections per pool key; put_idle drops the oldest one when another would
// exceed it.
constexpr std::size_t kMaxIdlePerTarget = 8;

// A transport failure on its way to CoreError::from_http_error. `stale` marks
// a reused connection that the server had closed before it answered anything:
// the request may then go out once more on a fresh connection.
struct TransportFailure {
  HttpFailure failure;
  std::string text;
  bool stale = false;
};

// Failures thrown through here always have stale false, so send never retries them.
[[noreturn]] void fail(HttpFailure failure, std::string text) { throw TransportFailure{failure, std::move(text)}; }

// beast::tcp_stream reports its own expiry as beast::error::timeout; the system-level timed_out is
// treated the same way.
bool is_timeout(const boost::system::error_code& ec) {
  return ec == beast::error::timeout || ec == net::error::timed_out;
}

// These codes mean the peer closed or reset the connection; they only decide
// TransportFailure::stale, never the HttpFailure kind.
bool is_closed_by_peer(const boost::system::error_code& ec) {
  return ec == bhttp::error::end_of_stream || ec == net::error::eof || ec == net::error::connection_reset ||
         ec == net::error::broken_pipe || ec == net::ssl::error::stream_truncated;
}

// One open connection with its own strand: every operation on it runs there.
struct Connection {
  Strand strand;
  // After open succeeds, exactly one of plain and tls is set; the TLS stream owns the tcp_stream
  // it wraps.
  std::unique_ptr<beast::tcp_stream> plain;
  std::unique_ptr<TlsStream> tls;
  // Kept across exchanges on this connection, so bytes read past one response stay here for the
  // next read.
  beast::flat_buffer buffer;
  // Set by put_idle; take_idle compares it with idle_timeout.
  Clock::time_point idle_since{};

  explicit Connection(Strand s) : strand(std::move(s)) {}

  // exchange_on and looks_alive both reach the socket through this, whichever layer is in use.
  beast::tcp_stream& lowest() { return tls ? beast::get_lowest_layer(*tls) : *plain; }

  // A kept connection is usable when the server has neither closed it nor
  // sent anything unasked since the last answer.
  bool looks_alive() {
    char byte = 0;
    // Peeks at one byte without blocking and without consuming it. n == 0 means the peer closed, n
    // > 0 means data arrived unasked, and any other error also fails; only "nothing to read yet"
    // counts as alive.
    const ssize_t n = ::recv(lowest().socket().native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
};

// Formats the body limit for error text. The default 64 << 20 gives "64 MiB", while 1000000 gives
// "1000000 Bytes" because it is not a whole number of MiB.
std::string size_text(std::size_t bytes) {
  if (bytes % (std::size_t{1} << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " Bytes";
}

// keep_alive says whether the server allows the connection to be pooled after this response.
struct Exchange {
  Response response;
  bool keep_alive = false;
};

// Writes the request, then reads the response head, then the body, on either the plain tcp_stream
// or the TLS stream. The same absolute deadline is set again before each step, so all three share
// one time budget.
template <class Stream>
net::awaitable<Exchange> exchange_on(Stream& stream, Connection& conn, const bhttp::request<bhttp::string_body>& req,
                                     Clock::time_point deadline, std::size_t body_limit) {
  auto& lowest = beast::get_lowest_layer(stream);

  lowest.expires_at(deadline);
  auto [write_ec, written] = co_await bhttp::async_write(stream, req, kAwait);
  (void)written;
  if (write_ec) {
    if (is_timeout(write_ec)) fail(HttpFailure::Timeout, "");
    // Marked stale only when the write failed because the peer had already closed; send then gives
    // a reused connection one more try.
    throw TransportFailure{HttpFailure::Other, "Anfrage nicht gesendet: " + error_text(write_ec),
                           is_closed_by_peer(write_ec)};
  }

  // With this limit, reading fails with body_limit instead of buffering more than
  // options_.body_limit bytes.
  bhttp::response_parser<bhttp::string_body> parser;
  parser.body_limit(body_limit);
  lowest.expires_at(deadline);
  auto [head_ec, head_bytes] = co_await bhttp::async_read_header(stream, conn.buffer, parser, kAwait);
  (void)head_bytes;
  if (head_ec) {
    if (is_timeout(head_ec)) fail(HttpFailure::Timeout, "");
    // The announced length alone can exceed the limit.
    if (head_ec == bhttp::error::body_limit) fail(HttpFailure::Decode, "Antwort größer als " + size_text(body_limit));
    // got_some() is false when no byte of the response arrived, so the request counts as
    // unanswered and may be repeated if this connection was reused.
    throw TransportFailure{HttpFailure::Other, "keine Antwort: " + error_text(head_ec),
                           is_closed_by_peer(head_ec) && !parser.got_some()};
  }

  lowest.expires_at(deadline);
  auto [body_ec, body_bytes] = co_await bhttp::async_read(stream, conn.buffer, parser, kAwait);
  (void)body_bytes;
  // Body failures are never stale: the server has begun to answer, so the request is not sent
  // again.
  if (body_ec) {
    if (is_timeout(body_ec)) fail(HttpFailure::Timeout, "");
    if (body_ec == bhttp::error::body_limit) {
      fail(HttpFailure::Decode, "Antwort größer als " + size_text(body_limit));
    }
    fail(HttpFailure::Decode, "Antworttext nicht lesbar: " + error_text(body_ec));
  }
  // Clears the expiry so a pooled connection does not time out while it waits for its next
  // request.
  lowest.expires_never();

  Exchange out;
  // False when the response forbids reuse (by its version or Connection header); send then lets
  // the connection close.
  out.keep_alive = parser.keep_alive();
  auto msg = parser.release();
  out.response.status = msg.result_int();
  out.response.body = std::move(msg.body());
  // Only the status, the body and the Location header are kept; all other response headers are
  // dropped.
  if (auto location = msg.find(bhttp::field::location); location != msg.end()) {
    out.response.location = std::string(location->value());
  }
  co_return out;
}

class ClientImpl final : public Client {
public:
  explicit ClientImpl(ClientOptions options) : options_(std::move(options)) {}

  net::awaitable<Response> send(Request request) override {
    auto self = shared_from_this(); // in-flight requests keep the client alive
    // parse_target throws CoreError itself, outside the TransportFailure handling below.
    const Target target = parse_target(request.url);
    // One absolute deadline covers connecting and the exchange; a request timeout of 2000 ms, for
    // example, sets it to now plus 2 s, whatever the client default is.
    const auto deadline = Clock::now() + request.timeout.value_or(options_.request_timeout);
    // Built once and sent unchanged on a retry.
    const auto req = build(request, target);

    try {
      // The loop runs a second time only when attempt 0 used a pooled connection and failed stale;
      // any other failure, and every failure on attempt 1, leaves through the rethrow.
      for (int attempt = 0;; ++attempt) {
        // A retry always takes a fresh connection.
        std::unique_ptr<Connection> conn = attempt == 0 ? take_idle(target.pool_key) : nullptr;
        const bool reused = conn != nullptr;
        if (!conn) conn = co_await connect(target, deadline);
        try {
          // Runs the exchange on the connection's strand and awaits it from the caller's executor;
          // exceptions thrown by exchange arrive here.
          Exchange ex = co_await net::co_spawn(conn->strand, exchange(*conn, req, deadline), net::use_awaitable);
          // Without keep_alive, conn is destroyed when this scope ends, which closes its socket.
          if (ex.keep_alive) put_idle(target.pool_key, std::move(conn));
          co_return std::move(ex.response);
        } catch (const TransportFailure& f) {
          if (!(reused && f.stale && attempt == 0)) throw;
        }
      }
    } catch (const TransportFailure& f) {
      // The only place where transport failures become CoreError, so the stale flag never leaves
      // this file.
      throw CoreError::from_http_error(f.failure, f.text);
    }
  }

  // Sums the idle connections over all pool keys while holding the pool mutex.
  std::size_t idle_connections_for_test() const override {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const auto& [key, list] : idle_) n += list.size();
    return n;
  }

private:
  bhttp::request<bhttp::string_body> build(const Request& request, const Target& target) const {
    // The version 11 means HTTP/1.1.
    bhttp::request<bhttp::string_body> req{request.method, target.path, 11};
    req.set(bhttp::field::host, target.host_header);
    req.set(bhttp::field::user_agent, options_.user_agent);
    req.set(bhttp::field::accept, "*/*");
    // Caller headers are set after the defaults, so they replace a Host, User-Agent or Accept of
    // the same name.
    for (const auto& [name, value] : request.headers) req.set(name, value);
    if (request.body) {
      // Set after the caller headers, so with a body present content_type replaces any
      // Content-Type given in request.headers.
      req.set(bhttp::field::content_type, request.content_type);
      req.body() = *request.body;
    }
    req.keep_alive(true);
    // Derives the length fields from the body, so it must run after the body is set.
    req.prepare_payload();
    return req;
  }

  net::awaitable<std::unique_ptr<Connection>> connect(const Target& target, Clock::time_point deadline) {
    // Each new connection gets its own strand on the runtime's io_context.
    auto conn = std::make_unique<Connection>(net::make_strand(tdw::rt()));
    // Connecting ends at whichever comes first, the request deadline or connect_timeout from now:
    // with 15 s for the request and 5 s to connect, it may take 5 s.
    co_await net::co_spawn(conn->strand, open(*conn, target, std::min(deadline, Clock::now() + options_.connect_timeout)),
                           net::use_awaitable);
    co_return conn;
  }

  // Resolves, connects and (for https) shakes hands, all before `deadline`.
  net::awaitable<void> open(Connection& conn, const Target& target, Clock::time_point deadline) {
    tcp::resolver resolver(conn.strand);
    net::steady_timer timer(conn.strand, deadline);
    // Races the resolve against a timer; the awaitable || operator cancels the one that loses, and
    // index 1 means the timer finished first.
    auto resolved = co_await (resolver.async_resolve(target.host, target.port, kAwait) || timer.async_wait(kAwait));
    if (resolved.index() == 1) fail(HttpFailure::Timeout, "");
    auto [resolve_ec, endpoints] = std::get<0>(std::move(resolved));
    if (resolve_ec) fail(HttpFailure::Connect, error_text(resolve_ec));

    auto stream = std::make_unique<beast::tcp_stream>(conn.strand);
    // The stream's own expiry bounds the connect attempts across all resolved endpoints.
    stream->expires_at(deadline);
    auto [connect_ec, endpoint] = co_await stream->async_connect(endpoints, kAwait);
    (void)endpoint;
    if (connect_ec) {
      if (is_timeout(connect_ec)) fail(HttpFailure::Timeout, "");
      fail(HttpFailure::Connect, error_text(connect_ec));
    }
    // Disables Nagle's algorithm so small request writes are sent at once.
    stream->socket().set_option(tcp::no_delay(true));

    if (!target.tls) {
      // Cleared so that each later step on the connection sets its own deadline.
      stream->expires_never();
      conn.plain = std::move(stream);
      co_return;
    }

    // The tcp_stream is moved into the TLS stream, which owns it from here on.
    auto tls = std::make_unique<TlsStream>(std::move(*stream), tls_context());
    // Must come before the handshake, because SNI and the expected host or IP are sent and checked
    // during it.
    expect_peer(tls->native_handle(), target);
    beast::get_lowest_layer(*tls).expires_at(deadline);
    auto [handshake_ec] = co_await tls->async_handshake(net::ssl::stream_base::client, kAwait);
    if (handshake_ec) {
      if (is_timeout(handshake_ec)) fail(HttpFailure::Timeout, "");
      // describe_handshake_failure names the certificate problem when verification caused the
      // failure.
      fail(HttpFailure::Connect, describe_handshake_failure(tls->native_handle(), handshake_ec));
    }
    beast::get_lowest_layer(*tls).expires_never();
    conn.tls = std::move(tls);
  }

  // Reading the system trust store takes tens of milliseconds, and many
  // clients never speak TLS (demo mode, plain http servers): the context is
  // built by the first https request. A failure to build it fails that
  // request; the next one tries again.
  net::ssl::context& tls_context() {
    // Serialises the first build; after that, callers only read the built context.
    std::lock_guard lock(tls_mutex_);
    if (!tls_) tls_.emplace(make_client_tls_context(options_.extra_ca_pem_for_test));
    return *tls_;
  }

  net::awaitable<Exchange> exchange(Connection& conn, const bhttp::request<bhttp::string_body>& req,
                                    Clock::time_point deadline) {
    // Picks the TLS or the plain stream; the template exchange_on does the same work on both.
    if (conn.tls) co_return co_await exchange_on(*conn.tls, conn, req, deadline, options_.body_limit);
    co_return co_await exchange_on(*conn.plain, conn, req, deadline, options_.body_limit);
  }

  std::unique_ptr<Connection> take_idle(const std::string& key) {
    std::vector<std::unique_ptr<Connection>> dropped; // closed outside the lock
    std::lock_guard lock(mutex_);
    auto it = idle_.find(key);
    if (it == idle_.end()) return nullptr;
    auto& list = it->second;
    const auto now = Clock::now();
    // Pops from the back, so the most recently returned connection is tried first; each expired or
    // dead one is dropped until one passes or the list is empty.
    while (!list.empty()) {
      std::unique_ptr<Connection> conn = std::move(list.back());
      list.pop_back();
      // With idle_timeout 30 s, a connection idle for 31 s is dropped without even checking its
      // socket.
      if (now - conn->idle_since < options_.idle_timeout && conn->looks_alive()) return conn;
      dropped.push_back(std::move(conn));
    }
    return nullptr;
  }

  void put_idle(const std::string& key, std::unique_ptr<Connection> conn) {
    std::unique_ptr<Connection> dropped;
    std::lock_guard lock(mutex_);
    // operator[] creates an empty list for a key not seen before.
    auto& list = idle_[key];
    conn->idle_since = Clock::now();
    // Evicts the front entry, the one idle longest, so at most kMaxIdlePerTarget remain; the
    // evicted connection closes after the lock is released.
    if (list.size() >= kMaxIdlePerTarget) {
      dropped = std::move(list.front());
      list.erase(list.begin());
    }
    list.push_back(std::move(conn));
  }

  const ClientOptions options_;
  std::mutex tls_mutex_;
  std::optional<net::ssl::context> tls_; // once built, never changed
  // Guards idle_ only; it is mutable so the const test accessor can lock it.
  mutable std::mutex mutex_;
  // For each pool key, the oldest connection is at the front and the newest at the back.
  std::unordered_map<std::string, std::vector<std::unique_ptr<Connection>>> idle_;
};

} // namespace

// make_shared is needed because send calls shared_from_this, which requires the client to be owned
// by a shared_ptr.
std::shared_ptr<Client> Client::create(ClientOptions options) {
  return std::make_shared<ClientImpl>(std::move(options));
}

} // namespace tdw::http
