// Users, pre-auth keys and API keys of one Headscale server.

#include "headscale/client.h"

#include "util.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include <algorithm>

// GCC 12 reports Asio's coroutine frame allocation as mismatched new/delete
// (a false positive: the frame's own operator new and delete are paired).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace tdw::headscale {
namespace {

namespace net = boost::asio;
using boost::beast::http::verb;

// Lifetimes in seconds, added to util::now() to build expirations.
constexpr Time kHour = 3600;
constexpr Time kDay = 86400;

std::string trimmed(std::string_view text) { return std::string(util::trim(text)); }

// Newest first; records without a creation time last; ties keep their order.
template <class T>
void sort_newest_first(std::vector<T>& list) {
  // When either time is missing, a goes first only if it has a time and b has none. Dated records
  // therefore precede undated ones, and two undated records compare equal, so stable_sort keeps
  // their order.
  std::stable_sort(list.begin(), list.end(), [](const T& a, const T& b) {
    if (!a.created || !b.created) return a.created.has_value() && !b.created.has_value();
    return *a.created > *b.created;
  });
}

// The expiration is sent as RFC 3339 text for the moment `lifetime` seconds after now.
std::string expiry_after(Time lifetime) { return util::to_rfc3339(util::now() + lifetime); }

} // namespace

net::awaitable<std::vector<HsUser>> Client::users() const {
  const std::string answer = co_await call(verb::get, "/api/v1/user");
  std::vector<HsUser> out;
  for (User& u : read_answer(read_users_answer(answer))) out.push_back(to_hs_user(std::move(u)));
  co_return out;
}

net::awaitable<HsUser> Client::create_user(std::string name, std::string display_name, std::string email) const {
  boost::json::object body;
  // The name is always sent, trimmed even when that leaves it empty. displayName and email are
  // sent only when they are non-blank after trimming.
  body["name"] = trimmed(name);
  if (auto d = trimmed(display_name); !d.empty()) body["displayName"] = d;
  if (auto e = trimmed(email); !e.empty()) body["email"] = e;
  const std::string answer = co_await call(verb::post, "/api/v1/user", boost::json::value(std::move(body)));
  co_return to_hs_user(read_answer(read_user_answer(answer)));
}

net::awaitable<void> Client::rename_user(std::uint64_t user_id, std::string new_name) const {
  // The name is trimmed before encoding, unlike rename_node.
  co_await call_ignoring_answer(
      verb::post, "/api/v1/user/" + std::to_string(user_id) + "/rename/" + encode_path_part(util::trim(new_name)));
}

net::awaitable<void> Client::delete_user(std::uint64_t user_id) const {
  co_await call_ignoring_answer(verb::delete_, "/api/v1/user/" + std::to_string(user_id));
}

net::awaitable<std::vector<HsPreAuthKey>> Client::preauth_keys() const {
  const std::string answer = co_await call(verb::get, "/api/v1/preauthkey");
  // One now serves every key, so all of them are judged expired against the same moment.
  const Time now = util::now();
  std::vector<HsPreAuthKey> out;
  for (PreAuthKey& k : read_answer(read_preauth_keys_answer(answer))) out.push_back(to_hs_preauth_key(std::move(k), now));
  sort_newest_first(out);
  co_return out;
}

net::awaitable<HsPreAuthKey> Client::create_preauth_key(std::optional<std::uint64_t> user_id, bool reusable,
                                                        bool ephemeral, std::uint32_t expiration_hours,
                                                        std::vector<std::string> tags) const {
  boost::json::array acl_tags;
  // Same rule as normalize_tags: trimmed, blank tags dropped, "tag:" added where missing, order
  // and repeats kept.
  for (const auto& tag : tags) {
    std::string t = trimmed(tag);
    if (t.empty()) continue;
    acl_tags.emplace_back(t.starts_with("tag:") ? t : "tag:" + t);
  }
  boost::json::object body;
  // Without a user id the body has no "user" member; otherwise the id goes as a decimal string.
  if (user_id) body["user"] = std::to_string(*user_id);
  body["reusable"] = reusable;
  body["ephemeral"] = ephemeral;
  // Zero hours is raised to one, so 0 and 1 both expire one hour from now; 48 gives 172800
  // seconds.
  body["expiration"] = expiry_after(std::max<Time>(expiration_hours, 1) * kHour);
  body["aclTags"] = std::move(acl_tags);
  const std::string answer = co_await call(verb::post, "/api/v1/preauthkey", boost::json::value(std::move(body)));
  co_return to_hs_preauth_key(read_answer(read_preauth_key_answer(answer)), util::now());
}

net::awaitable<void> Client::expire_preauth_key(std::uint64_t key_id) const {
  boost::json::object body;
  body["id"] = std::to_string(key_id);
  co_await call_ignoring_answer(verb::post, "/api/v1/preauthkey/expire", boost::json::value(std::move(body)));
}

net::awaitable<void> Client::delete_preauth_key(std::uint64_t key_id) const {
  // Deletion passes the id in the query instead of a body.
  co_await call_ignoring_answer(verb::delete_, "/api/v1/preauthkey?id=" + std::to_string(key_id));
}

net::awaitable<std::vector<HsApiKey>> Client::api_keys() const {
  const std::string answer = co_await call(verb::get, "/api/v1/apikey");
  const Time now = util::now();
  std::vector<HsApiKey> out;
  for (ApiKey& k : read_answer(read_api_keys_answer(answer))) out.push_back(to_hs_api_key(std::move(k), now));
  sort_newest_first(out);
  co_return out;
}

net::awaitable<std::string> Client::create_api_key(std::uint32_t expiration_days) const {
  boost::json::object body;
  body["expiration"] = expiry_after(std::max<Time>(expiration_days, 1) * kDay);
  const std::string answer = co_await call(verb::post, "/api/v1/apikey", boost::json::value(std::move(body)));
  // The key text in the answer is returned as read, not converted to an HsApiKey.
  co_return read_answer(read_api_key_answer(answer));
}

net::awaitable<void> Client::expire_api_key(std::uint64_t key_id, std::string prefix) const {
  boost::json::object body;
  // An id of 0 names the key by its prefix instead. The prefix is sent only in that case, and the
  // id only otherwise.
  if (key_id != 0) {
    body["id"] = std::to_string(key_id);
  } else {
    body["prefix"] = std::move(prefix);
  }
  co_await call_ignoring_answer(verb::post, "/api/v1/apikey/expire", boost::json::value(std::move(body)));
}

} // namespace tdw::headscale
