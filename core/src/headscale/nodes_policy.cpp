// Node administration, registration of waiting devices and the ACL policy of
// one Headscale server.

#include "headscale/client.h"

#include "util.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

// GCC 12 reports Asio's coroutine frame allocation as mismatched new/delete
// (a false positive: the frame's own operator new and delete are paired).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace tdw::headscale {
namespace {

namespace net = boost::asio;
using boost::beast::http::verb;

// Node ids go into the path as plain decimal numbers, e.g. 7 gives "/api/v1/node/7".
std::string node_path(std::uint64_t node_id) { return "/api/v1/node/" + std::to_string(node_id); }

// Builds {key: [texts…]} in the given order, e.g. ("tags", {"tag:a"}) gives {"tags":["tag:a"]}. An
// empty list still sends the key with [].
boost::json::value text_list_body(const char* key, const std::vector<std::string>& texts) {
  boost::json::array list;
  for (const auto& t : texts) list.emplace_back(t);
  boost::json::object body;
  body[key] = std::move(list);
  return body;
}

boost::json::value policy_body(std::string policy) {
  boost::json::object body;
  body["policy"] = std::move(policy);
  return body;
}

// An absent or empty updatedAt leaves updated_at unset; any other text goes through
// util::parse_time.
HsPolicy to_hs_policy(PolicyAnswer answer) {
  HsPolicy out;
  out.policy = std::move(answer.policy);
  if (answer.updated_at && !answer.updated_at->empty()) out.updated_at = util::parse_time(*answer.updated_at);
  return out;
}

// The server answered the newer registration path with 404 or 501.
bool asks_for_older_path(const CoreError& e) {
  // Only an API error whose detail begins with "404" or "501" counts. Every other error, including
  // transport failures, is rethrown by register_node.
  const std::string& m = e.detail();
  return e.kind() == ErrorKind::Api && m.size() >= 3 && (m.starts_with("404") || m.starts_with("501"));
}

} // namespace

net::awaitable<void> Client::delete_node(std::uint64_t node_id) const {
  co_await call_ignoring_answer(verb::delete_, node_path(node_id));
}

net::awaitable<void> Client::expire_node(std::uint64_t node_id) const {
  co_await call_ignoring_answer(verb::post, node_path(node_id) + "/expire");
}

net::awaitable<void> Client::disable_node_expiry(std::uint64_t node_id) const {
  check_token();
  // Servers before v0.29 ignore the flag and expire the node: the opposite.
  const std::string version = co_await this->version();
  // The request is refused before any expire call is sent. The message names the reported version,
  // or says that none was reported.
  if (!version_at_least(version, 0, 29)) {
    throw CoreError::api("Ablauf abschalten braucht Headscale v0.29 oder neuer (Server meldet " +
                         (version.empty() ? std::string("keine Version") : version) + ")");
  }
  boost::json::object body;
  body["disableExpiry"] = true;
  // The flag is sent both in the query and in the JSON body.
  co_await call_ignoring_answer(verb::post, node_path(node_id) + "/expire?disableExpiry=true",
                                boost::json::value(std::move(body)));
}

net::awaitable<void> Client::rename_node(std::uint64_t node_id, std::string new_name) const {
  // The new name is passed through encode_path_part without trimming, unlike rename_user.
  co_await call_ignoring_answer(verb::post, node_path(node_id) + "/rename/" + encode_path_part(new_name));
}

net::awaitable<void> Client::set_node_tags(std::uint64_t node_id, std::vector<std::string> tags) const {
  co_await call_ignoring_answer(verb::post, node_path(node_id) + "/tags", text_list_body("tags", tags));
}

net::awaitable<void> Client::approve_routes(std::uint64_t node_id, std::vector<std::string> routes) const {
  co_await call_ignoring_answer(verb::post, node_path(node_id) + "/approve_routes", text_list_body("routes", routes));
}

net::awaitable<std::optional<Node>> Client::register_node(std::string user, std::string auth_id) const {
  boost::json::object body;
  body["user"] = user;
  body["authId"] = auth_id;
  // The JSON-body register path is tried first. Only a 404 or 501 answer leads on to the older
  // query-string path below.
  try {
    const std::string answer = co_await call(verb::post, "/api/v1/auth/register", boost::json::value(std::move(body)));
    co_return read_answer(read_register_answer(answer));
  } catch (const CoreError& e) {
    if (!asks_for_older_path(e)) throw;
  }
  // On the older path, user and key travel in the query, each passed through encode_path_part.
  const std::string answer = co_await call(
      verb::post, "/api/v1/node/register?user=" + encode_path_part(user) + "&key=" + encode_path_part(auth_id));
  co_return read_answer(read_register_answer(answer));
}

net::awaitable<HsPolicy> Client::policy() const {
  const std::string answer = co_await call(verb::get, "/api/v1/policy");
  // policy and set_policy read and convert the answer the same way.
  co_return to_hs_policy(read_answer(read_policy_answer(answer)));
}

net::awaitable<HsPolicy> Client::set_policy(std::string policy) const {
  const std::string answer = co_await call(verb::put, "/api/v1/policy", policy_body(std::move(policy)));
  co_return to_hs_policy(read_answer(read_policy_answer(answer)));
}

net::awaitable<void> Client::check_policy(std::string policy) const {
  // The answer body is discarded; only whether the call succeeds carries the result.
  co_await call_ignoring_answer(verb::post, "/api/v1/policy/check", policy_body(std::move(policy)));
}

} // namespace tdw::headscale
