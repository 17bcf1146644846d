#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <set>
#include <string>
#include <thread>

#include <boost/asio/ip/tcp.hpp>

#include "demo/server.h"
#include "runtime.h"
#include "support/loopback_http.h"

namespace tdw::demo {
namespace {

namespace http = boost::beast::http;
using namespace std::chrono_literals;
using testing::exchange_raw;
using testing::RawStep;

// The exact bytes of a health reply; 17 is the length of its JSON body.
constexpr std::string_view kHealth =
    "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 17\r\n"
    "Connection: close\r\n\r\n{\"status\":\"pass\"}";

// One server for the whole file, with a short time-out so that stalled
// connections end quickly; each test creates its own users where it needs state.
class DemoServer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Limits limits;
    // Short enough that stalled cases end well inside the 5 s guard the clients use.
    limits.timeout = 500ms;
    base_url_ = Demo::start(rt(), limits);
    port_ = testing::port_of(base_url_);
  }
  static std::string base_url_;
  static std::uint16_t port_;

  // The body of a raw answer.
  static boost::json::value answer_json(const std::string& raw) {
    // Splits at the blank line ending the head; no blank line or a body that does not parse gives
    // JSON null.
    const std::size_t head_end = raw.find("\r\n\r\n");
    if (head_end == std::string::npos) return nullptr;
    boost::system::error_code ec;
    boost::json::value v = boost::json::parse(raw.substr(head_end + 4), ec);
    return ec ? boost::json::value(nullptr) : v;
  }
  // The name under which a raw "create user" request stored its user.
  static std::string created_name(const std::string& raw) {
    const boost::json::value v = answer_json(raw);
    // Any non-object answer gives a marker that never equals an expected name.
    if (!v.is_object()) return "<no answer>";
    return std::string(v.at("user").at("name").as_string());
  }
};
std::string DemoServer::base_url_;
std::uint16_t DemoServer::port_ = 0;

TEST_F(DemoServer, BaseUrlOnLoopbackWithChosenPort) {
  const std::string_view prefix = "http://127.0.0.1:";
  ASSERT_TRUE(base_url_.starts_with(prefix)) << base_url_;
  EXPECT_EQ(std::to_string(port_), base_url_.substr(prefix.size()));
  EXPECT_NE(port_, 0u);
  const auto reply = testing::http_call(port_, http::verb::get, "/health");
  EXPECT_EQ(reply.status, 200u);

  // Bound to 127.0.0.1 alone: another loopback address of this machine is refused.
  boost::asio::io_context io;
  boost::asio::ip::tcp::socket socket(io);
  boost::system::error_code ec;
  socket.connect({boost::asio::ip::make_address_v4("127.0.0.2"), port_}, ec);
  // A refusal, not a time-out: nothing listens at that address.
  EXPECT_EQ(ec, boost::asio::error::connection_refused);
}

TEST_F(DemoServer, AnswerBytesAndCloseEvenOnKeepAlive) {
  // The client asks for keep-alive, yet the reply says Connection: close and the server closes the
  // connection.
  const auto exchange = exchange_raw(
      port_, {{"GET /health HTTP/1.1\r\nHost: x\r\nConnection: keep-alive\r\n\r\n"}});
  EXPECT_EQ(exchange.received, kHealth);
  EXPECT_TRUE(exchange.closed_by_peer);
}

TEST_F(DemoServer, ErrorStatusKeepsReasonOk) {
  const auto exchange = exchange_raw(
      port_, {{"PUT /api/v1/policy HTTP/1.1\r\nContent-Length: 13\r\n\r\n{\"policy\":\"{\"}"}});
  // Status 400 keeps the reason phrase OK, and Content-Length matches the error JSON.
  EXPECT_EQ(exchange.received,
            "HTTP/1.1 400 OK\r\nContent-Type: application/json\r\nContent-Length: 56\r\n"
            "Connection: close\r\n\r\n{\"code\":3,\"message\":\"parsing policy: unbalanced braces\"}");
}

TEST_F(DemoServer, ContentLengthRules) {
  const std::string head = "POST /api/v1/user HTTP/1.1\r\n";
  const std::string body = R"({"name":"a"})"; // 12 bytes
  // The body follows the head only later: it is read when the length asks for it.
  for (const std::string line : {"Content-Length: 12", "CONTENT-LENGTH: 12", "content-length:+12",
                                  "Content-Length:   12  "}) {
    // The body is a second write 50 ms later, so getting the name a shows the server waited for
    // all 12 announced bytes.
    const auto exchange = exchange_raw(port_, {{head + line + "\r\n\r\n"}, {body, 50ms}});
    EXPECT_EQ(created_name(exchange.received), "a") << line;
  }
  // These lengths count as 0: the answer comes at once, without waiting for a body.
  for (const std::string line : {"Content-Length : 12", "Content-Length: abc",
                                  "Content-Length: -1", "Content-Length:", "Content-Length: 1 2",
                                  "Content-Length: 99999999999999999999999"}) {
    // Had the server waited for 12 body bytes it would have timed out and sent nothing; the
    // default name neu shows it answered at once.
    const auto exchange = exchange_raw(port_, {{head + line + "\r\n\r\n"}}, false, 5s);
    EXPECT_EQ(created_name(exchange.received), "neu") << line;
  }
  // Only the first Content-Length counts.
  const auto first = exchange_raw(
      port_, {{head + "Content-Length: 12\r\nContent-Length: 0\r\n\r\n"}, {body, 50ms}});
  EXPECT_EQ(created_name(first.received), "a");
}

TEST_F(DemoServer, ShortBodyEndedByClientIsHandled) {
  // 15 of 100 announced bytes arrive, then the client half-closes.
  const auto exchange = exchange_raw(
      port_, {{"POST /api/v1/user HTTP/1.1\r\nContent-Length: 100\r\n\r\n{\"name\":\"kurz\"}"}},
      /*half_close=*/true);
  // The server handles the bytes it got instead of dropping the request.
  EXPECT_EQ(created_name(exchange.received), "kurz");
}

TEST_F(DemoServer, InvalidUtf8IsReplaced) {
  const auto exchange = exchange_raw(
      port_, {{"POST /api/v1/user HTTP/1.1\r\nContent-Length: 14\r\n\r\n{\"name\":\"a\xff\xfe\"}"}});
  // Each invalid byte becomes one replacement character.
  EXPECT_EQ(created_name(exchange.received), "a\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST_F(DemoServer, GivesUpWithoutAnswer) {
  const struct {
    const char* what;
    std::vector<RawStep> steps;
    bool half_close;
  } cases[] = {
      {"method alone", {{"GET\r\n\r\n"}}, false},
      {"empty request line", {{"\r\n\r\n"}}, false},
      {"closed before the head ends", {{"GET /health HTTP/1.1\r\n"}}, true},
      {"head beyond 1 MiB", {{std::string(1'048'577, 'a')}}, false},
      {"announced body beyond 1 MiB",
       {{"POST /api/v1/user HTTP/1.1\r\nContent-Length: 1048577\r\n\r\n"},
        {std::string(1'048'577, ' ')}}},
      // Stalled: the server's time-out ends them, not the client's guard.
      {"stalled head", {{"GET /health HTTP/1.1\r\nHost: x"}}, false},
      {"stalled body", {{"POST /api/v1/user HTTP/1.1\r\nContent-Length: 10\r\n\r\n{\"na"}}, false},
  };
  // Every case must end with no bytes received and the server closing, within the 5 s client
  // guard; 1 MiB is 1,048,576 bytes, so each oversized case is one byte past it.
  for (const auto& c : cases) {
    const auto exchange = exchange_raw(port_, c.steps, c.half_close, 5s);
    EXPECT_EQ(exchange.received, "") << c.what;
    EXPECT_TRUE(exchange.closed_by_peer) << c.what;
  }
}

TEST_F(DemoServer, StalledConnectionsDoNotHoldUpOthers) {
  // More stalled connections than the pool has threads.
  std::vector<std::thread> stalled;
  // Six unfinished heads keep their connections busy until the 500 ms time-out.
  for (int i = 0; i < 6; ++i)
    stalled.emplace_back([] { exchange_raw(port_, {{"GET /health HTTP/1.1\r\n"}}, false, 5s); });
  // Gives the stalled clients time to connect first.
  std::this_thread::sleep_for(50ms);
  // Must be answered while the six are still waiting.
  const auto exchange = exchange_raw(port_, {{"GET /health HTTP/1.1\r\n\r\n"}}, false, 5s);
  EXPECT_EQ(exchange.received, kHealth);
  for (auto& t : stalled) t.join();
}

TEST_F(DemoServer, ConcurrentRequestsChangeStateOneAtATime) {
  std::vector<std::thread> clients;
  for (int i = 0; i < 8; ++i) {
    clients.emplace_back([] {
      for (int k = 0; k < 5; ++k)
        testing::http_call(port_, http::verb::post, "/api/v1/preauthkey", R"({"reusable":true})");
    });
  }
  for (auto& t : clients) t.join();
  const auto reply = testing::http_call(port_, http::verb::get, "/api/v1/preauthkey");
  std::set<std::string> ids;
  for (const auto& key : reply.json.at("preAuthKeys").as_array())
    ids.insert(std::string(key.at("id").as_string()));
  EXPECT_EQ(ids.size(), reply.json.at("preAuthKeys").as_array().size());
  // 8 clients times 5 keys give 40, plus the three keys the server starts with; distinct ids show
  // no two creations shared an id.
  EXPECT_GE(ids.size(), 43u);
}

} // namespace
} // namespace tdw::demo
