#pragma once

#include "error.h"
#include "headscale/answers.h"
#include "headscale/failure_text.h"
#include "headscale/records.h"
#include "http/client.h"
#include "models.h"

#include <boost/asio/awaitable.hpp>
#include <boost/beast/http/verb.hpp>
#include <boost/json/value.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tdw::headscale {

// The process's one HTTP client for Headscale servers: user agent
// "Tidewell/" and the version (kUserAgent), connect time-out 5 s, request time-out 15 s. Fails
// (Config "http client: …") only when TLS cannot be set up.
http::ClientPtr http_client();

// One server's REST API, made anew for each operation. All operations are
// asynchronous and throw CoreError:
// - no API key: Api "Kein API-Key hinterlegt" (nothing is sent); an API key
//   that holds a line break or NUL is refused the same way;
// - transport failures: CoreError::from_http_error;
// - status 401: Unauthorized;
// - other statuses outside 200-299: Api with status_message (failure_text.h):
//   "{status} – {message}", or where a redirect leads;
// - an unreadable 2xx answer: Api "Antwort unlesbar: …" (unreadable_answer).
class Client {
public:
  // Trailing "/" are removed from `base_url`; a path in it prefixes every request.
  Client(http::ClientPtr http, std::string base_url, std::optional<std::string> token);

  const std::string& base_url() const { return base_url_; }

  // The request step under every endpoint: `path` starts with "/" and is
  // already percent-encoded. Returns the body of a 2xx answer ("{}" when empty).
  boost::asio::awaitable<std::string> call(boost::beast::http::verb method, std::string path,
                                           std::optional<boost::json::value> body = std::nullopt) const;

  // Reads a 2xx body with one of the answer readers; throws Api "Antwort unlesbar: …".
  template <class T>
  static T read_answer(json::Result<T> result);

  // GET /api/v1/node: the server's nodes in its order.
  boost::asio::awaitable<std::vector<Node>> nodes() const;
  // The same in two steps: the answer as it came, then its nodes read from
  // it (a large tailnet's answer takes a while to read; the caller chooses
  // the thread).
  boost::asio::awaitable<std::string> nodes_answer() const;
  static std::vector<Node> read_nodes(std::string_view answer);
  // GET /version (no API key, 6 s); "" when the answer holds no readable
  // version; falls back to GET /health: 2xx gives "", a redirect Network with
  // redirect_message, else Network "HTTP {status}". The version is cleaned
  // with util::plain_line.
  boost::asio::awaitable<std::string> version() const;

  // Users, pre-auth keys and API keys.
  boost::asio::awaitable<std::vector<HsUser>> users() const;
  boost::asio::awaitable<HsUser> create_user(std::string name, std::string display_name, std::string email) const;
  boost::asio::awaitable<void> rename_user(std::uint64_t user_id, std::string new_name) const;
  boost::asio::awaitable<void> delete_user(std::uint64_t user_id) const;
  // Newest first.
  boost::asio::awaitable<std::vector<HsPreAuthKey>> preauth_keys() const;
  boost::asio::awaitable<HsPreAuthKey> create_preauth_key(std::optional<std::uint64_t> user_id, bool reusable,
                                                          bool ephemeral, std::uint32_t expiration_hours,
                                                          std::vector<std::string> tags) const;
  boost::asio::awaitable<void> expire_preauth_key(std::uint64_t key_id) const;
  boost::asio::awaitable<void> delete_preauth_key(std::uint64_t key_id) const;
  // Newest first.
  boost::asio::awaitable<std::vector<HsApiKey>> api_keys() const;
  boost::asio::awaitable<std::string> create_api_key(std::uint32_t expiration_days) const;
  boost::asio::awaitable<void> expire_api_key(std::uint64_t key_id, std::string prefix) const;

  // Nodes, registration and the policy.
  boost::asio::awaitable<void> delete_node(std::uint64_t node_id) const;
  boost::asio::awaitable<void> expire_node(std::uint64_t node_id) const;
  // Only servers from v0.29 on understand this; older ones would expire the
  // node instead. Asks the server's version first and refuses (Api) when it is
  // older or unknown.
  boost::asio::awaitable<void> disable_node_expiry(std::uint64_t node_id) const;
  boost::asio::awaitable<void> rename_node(std::uint64_t node_id, std::string new_name) const;
  boost::asio::awaitable<void> set_node_tags(std::uint64_t node_id, std::vector<std::string> tags) const;
  boost::asio::awaitable<void> approve_routes(std::uint64_t node_id, std::vector<std::string> routes) const;
  // POST auth/register; on 404 or 501 the older POST node/register.
  boost::asio::awaitable<std::optional<Node>> register_node(std::string user, std::string auth_id) const;
  boost::asio::awaitable<HsPolicy> policy() const;
  boost::asio::awaitable<HsPolicy> set_policy(std::string policy) const;
  boost::asio::awaitable<void> check_policy(std::string policy) const;

private:
  // Throws unless an API key is held that can go into a header unchanged.
  void check_token() const;
  boost::asio::awaitable<void> call_ignoring_answer(boost::beast::http::verb method, std::string path,
                                                    std::optional<boost::json::value> body = std::nullopt) const;
  boost::asio::awaitable<http::Response> get_unauthenticated(std::string path) const;

  http::ClientPtr http_;
  std::string base_url_;
  std::optional<std::string> token_;
};

// The registration id in text that the user pasted: a registration link, a
// command line with --auth-id, --key or -k, or the bare id. Possibly empty.
std::string extract_auth_id(std::string_view pasted);

// Percent-encodes every byte but ASCII letters, digits and "-._~".
std::string encode_path_part(std::string_view text);

// Whether a server's version text is at least `major`.`minor` ("v0.29.1",
// "0.29.0-beta.1"). Unreadable or empty text is not.
bool version_at_least(std::string_view version, unsigned major, unsigned minor);

template <class T>
T Client::read_answer(json::Result<T> result) {
  if (!result) throw CoreError::api(unreadable_answer(result.error()));
  return std::move(result).value();
}

} // namespace tdw::headscale
