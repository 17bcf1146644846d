/*
 * Implements the Headscale REST client. http_client builds the HTTP client with its user agent and
 * time-outs. Client::call is the single authenticated request step: it checks the key, adds the
 * Bearer header, serializes an optional JSON body, maps 401 and other non-2xx statuses to
 * CoreError, and returns the body. nodes, call_ignoring_answer and the answer readers build on
 * call. version instead uses unauthenticated GETs with a short time-out and falls back to /health.
 * The free helpers percent-encode path parts and compare version texts.
 */
#include "headscale/client.h"
#include "headscale/failure_text.h"

#include "json/read.h"
#include "utf8.h"
#include "util.h"
#include "version.h"

#include <boost/json/serialize.hpp>
#include <boost/url/encode.hpp>
#include <boost/url/rfc/unreserved_chars.hpp>

#include <charconv>

// GCC 12 reports Asio's coroutine frame allocation as mismatched new/delete
// (a false positive: the frame's own operator new and delete are paired).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace tdw::headscale {
namespace {

namespace net = boost::asio;
using boost::beast::http::verb;

// Set on each unauthenticated request, below the client's 15-second request time-out.
constexpr std::chrono::seconds kVersionTimeout{6};

bool is_success(unsigned status) { return status >= 200 && status <= 299; }

// The view is built with length 3 so that NUL is searched for too; a plain "\r\n\0" literal would
// end at the NUL and cover only two characters.
bool is_header_safe(std::string_view token) { return token.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos; }

} // namespace

http::ClientPtr http_client() {
  http::ClientOptions options;
  options.user_agent = std::string(kUserAgent);
  options.connect_timeout = std::chrono::seconds(5);
  options.request_timeout = std::chrono::seconds(15);
  try {
    return http::Client::create(std::move(options));
  } catch (const CoreError& e) {
    // Only a broken TLS installation gets here.
    throw CoreError::config("http client: " + e.detail());
  }
}

// Every trailing slash is removed, so a base of "host//" becomes "host", and a path such as
// "/api/v1/node" then joins with a single slash.
Client::Client(http::ClientPtr http, std::string base_url, std::optional<std::string> token)
    : http_(std::move(http)), base_url_(std::move(base_url)), token_(std::move(token)) {
  while (base_url_.ends_with('/')) base_url_.pop_back();
}

void Client::check_token() const {
  if (!token_) throw CoreError::api("Kein API-Key hinterlegt");
  // A line break would let the key add headers of its own.
  if (!is_header_safe(*token_)) throw CoreError::api("API-Key enthält unzulässige Zeichen");
}

net::awaitable<std::string> Client::call(verb method, std::string path, std::optional<boost::json::value> body) const {
  // Runs before anything is built, so with no usable key no request is sent.
  check_token();

  http::Request req;
  req.method = method;
  req.url = base_url_ + path;
  // A copy is needed because req is moved into send, and the URL is still wanted for the error
  // text.
  const std::string url = req.url;
  req.headers.emplace_back("Authorization", "Bearer " + *token_);
  if (body) {
    req.body = boost::json::serialize(*body);
    req.content_type = "application/json";
  }
  http::Response res = co_await http_->send(std::move(req));

  // Checked before the general status test, so a 401 becomes Unauthorized rather than Api.
  if (res.status == 401) throw CoreError::unauthorized();
  if (!is_success(res.status)) throw CoreError::api(status_message(res, url));
  // Readers that expect an object then get an empty one for a 204 or an empty 2xx answer.
  if (res.body.empty()) co_return std::string("{}");
  co_return std::move(res.body);
}

net::awaitable<void> Client::call_ignoring_answer(verb method, std::string path,
                                                  std::optional<boost::json::value> body) const {
  const std::string answer = co_await call(method, std::move(path), std::move(body));
  // The body is still parsed, so a malformed 2xx answer throws Api through read_answer.
  read_answer(read_ignored_answer(answer));
}

net::awaitable<std::vector<Node>> Client::nodes() const {
  const std::string answer = co_await nodes_answer();
  co_return read_nodes(answer);
}

net::awaitable<std::string> Client::nodes_answer() const { return call(verb::get, "/api/v1/node"); }

std::vector<Node> Client::read_nodes(std::string_view answer) { return read_answer(read_nodes_answer(answer)); }

// Neither check_token nor an Authorization header is involved, and the status is left for the
// caller to judge.
net::awaitable<http::Response> Client::get_unauthenticated(std::string path) const {
  http::Request req;
  req.url = base_url_ + path;
  req.timeout = kVersionTimeout;
  co_return co_await http_->send(std::move(req));
}

net::awaitable<std::string> Client::version() const {
  const http::Response res = co_await get_unauthenticated("/version");
  if (is_success(res.status)) {
    // An empty body is read as "{}". An unreadable answer or version gives "" instead of an error.
    auto info = read_version_answer(res.body.empty() ? std::string_view("{}") : std::string_view(res.body));
    co_return info ? util::plain_line(info.value().version) : std::string();
  }
  // /health is asked only when /version did not answer with a 2xx status.
  const http::Response health = co_await get_unauthenticated("/health");
  if (is_success(health.status)) co_return std::string();
  // A server reached by "http://" often only points to its "https://" address.
  if (std::string redirect = redirect_message(health, base_url_ + "/health"); !redirect.empty()) {
    throw CoreError::network(std::move(redirect));
  }
  throw CoreError::network("HTTP " + std::to_string(health.status));
}

std::string encode_path_part(std::string_view text) {
  // For example, "a b/c" becomes "a%20b%2Fc", so a name cannot add path segments.
  return boost::urls::encode(text, boost::urls::unreserved_chars);
}

// Worked case: "v0.29.1" loses its "v", gives major 0, stops at '.', gives minor 29, and passes
// for (0, 29). "0.29.0-beta.1" reads the same, since the rest is ignored. "1" has no '.' and
// fails. A number too large for unsigned makes from_chars report an error, which fails as well.
bool version_at_least(std::string_view version, unsigned major, unsigned minor) {
  std::string_view v = util::trim(version);
  if (v.starts_with('v') || v.starts_with('V')) v.remove_prefix(1);
  unsigned found_major = 0, found_minor = 0;
  const char* end = v.data() + v.size();
  auto [p1, ec1] = std::from_chars(v.data(), end, found_major);
  if (ec1 != std::errc() || p1 == end || *p1 != '.') return false;
  auto [p2, ec2] = std::from_chars(p1 + 1, end, found_minor);
  if (ec2 != std::errc()) return false;
  (void)p2;
  return found_major > major || (found_major == major && found_minor >= minor);
}

} // namespace tdw::headscale
