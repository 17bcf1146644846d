/*
 * Simulates a Headscale API for demo mode from in-memory state: users, pre-auth keys and API keys
 * are kept as boost.json objects, alongside a policy text and its update time. handle parses the
 * body, splits the target into path segments and query, and matches method and segments against
 * fixed patterns, either answering from the state or changing it. Users and new keys take their
 * ids from one shared counter, while the node list is rebuilt from the demo devices on every
 * request. Requests that match no pattern still answer 200 with an empty object.
 */
#include "demo/api_state.h"
#include "utf8.h"

#include <algorithm>
#include <boost/json/monotonic_resource.hpp>
#include <initializer_list>
#include <vector>

#include "demo/body.h"
#include "demo/data.h"
#include "demo/names.h"
#include "demo/text.h"
#include "util.h"

namespace tdw::demo {
namespace {

namespace bj = boost::json;

// Time values count seconds, so these are one day and one hour.
constexpr Time kDay = 86'400;
constexpr Time kHour = 3'600;

// Key texts are put together from these pieces when they are needed.
constexpr std::string_view kPreAuthKeyPrefix = "hskey-auth-";
// A new key's text is prefix + kNewKeyWord + id + tail; an API key's list entry carries only the
// head followed by kMask, while its full text goes out once, in the create answer.
constexpr std::string_view kApiKeyPrefix = "hskey-api-";
constexpr std::string_view kNewKeyWord = "demo";
constexpr std::string_view kNewPreAuthKeyTail = "Xk7q-p3Rw9LmZt2VbN8cY";
constexpr std::string_view kNewApiKeyTail = "-N7xQ2mV9kT4pL8wR3zB6cY1h";
constexpr std::string_view kMask = "-***";
// What a pre-auth key without expiry reports, as Headscale writes it.
constexpr std::string_view kNoExpiry = "0001-01-01T00:00:00Z";

// The starting policy; its // comment lines do not matter to check_policy, which only counts
// braces.
constexpr std::string_view kPolicy =
    "// Tidewell Demo – ACL-Policy\n"
    "{\n"
    "  \"groups\": {\n"
    "    \"group:technik\": [\"technik@\"]\n"
    "  },\n"
    "  \"tagOwners\": {\n"
    "    \"tag:kasse\":  [\"group:technik\"],\n"
    "    \"tag:iot\":    [\"group:technik\"],\n"
    "    \"tag:router\": [\"group:technik\"],\n"
    "    \"tag:server\": [\"group:technik\"]\n"
    "  },\n"
    "  \"acls\": [\n"
    "    // Technik erreicht alles\n"
    "    { \"action\": \"accept\", \"src\": [\"group:technik\"], \"dst\": [\"*:*\"] },\n"
    "    // Kunden sehen nur ihre eigenen Geräte\n"
    "    { \"action\": \"accept\", \"src\": [\"autogroup:member\"], \"dst\": "
    "[\"autogroup:self:*\"] },\n"
    "    // Kassen dürfen den Backup-Server erreichen\n"
    "    { \"action\": \"accept\", \"src\": [\"tag:kasse\"], \"dst\": [\"tag:server:22,443\"] }\n"
    "  ],\n"
    "  \"autoApprovers\": {\n"
    "    \"routes\": { \"192.168.10.0/24\": [\"tag:router\"] },\n"
    "    \"exitNode\": [\"tag:router\"]\n"
    "  }\n"
    "}\n";

std::string join(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view part : parts) out += part;
  return out;
}

std::string time_text(Time t) { return util::to_rfc3339(t); }

// Member `name` of an object body, else null.
const bj::value& field(const bj::value& body, std::string_view name) {
  // A function-local static, so the reference returned for a non-object body or a missing member
  // stays valid after the call.
  static const bj::value null;
  if (const bj::object* object = body.if_object())
    if (const bj::value* member = object->if_contains(name)) return *member;
  return null;
}

// Outer slashes are dropped: "/api/v1/user/" gives {"api", "v1", "user"}; an empty path gives one
// empty segment, and "a//b" gives an empty middle segment.
std::vector<std::string_view> split_path(std::string_view path) {
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  std::vector<std::string_view> segments;
  for (;;) {
    const std::size_t slash = path.find('/');
    segments.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return segments;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%" and two hexadecimal digits become that byte; everything else stays.
std::string percent_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex_value(text[i + 1]);
      const int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// An empty array also counts as a list of strings.
bool is_string_list(const bj::value& value) {
  const bj::array* list = value.if_array();
  if (list == nullptr) return false;
  for (const bj::value& item : *list)
    if (!item.is_string()) return false;
  return true;
}

// Ids are compared as strings, and every entry with that id is removed, not only the first.
void remove_by_id(bj::array& entries, std::string_view id) {
  for (auto it = entries.begin(); it != entries.end();) {
    const bj::value* entry_id = it->as_object().if_contains("id");
    if (entry_id != nullptr && entry_id->is_string() && entry_id->get_string() == id)
      it = entries.erase(it);
    else
      ++it;
  }
}

// The body's id is compared as a whole JSON value, so a string "7" matches a stored "7" but the
// number 7 does not; matching entries get an expiration one second in the past.
void expire_by_id(bj::array& entries, const bj::value& id) {
  const std::string expired = time_text(util::now() - 1);
  for (bj::value& entry : entries) {
    bj::object& object = entry.as_object();
    const bj::value* entry_id = object.if_contains("id");
    if (entry_id != nullptr && *entry_id == id) object["expiration"] = expired;
  }
}

// A null owner stands for a key that belongs to no user, as key "7" does in the constructor.
bj::object preauth_key(std::string_view id, std::string key, bj::value owner, bool reusable,
                         bool used, Time expiration, Time created, bj::array tags) {
  return bj::object{{"id", id},
                      {"key", key},
                      {"user", std::move(owner)},
                      {"reusable", reusable},
                      {"ephemeral", false},
                      {"used", used},
                      {"expiration", time_text(expiration)},
                      {"createdAt", time_text(created)},
                      {"aclTags", std::move(tags)}};
}

bj::object api_key(std::string_view id, std::string prefix, Time expiration, Time created,
                     Time last_seen) {
  return bj::object{{"id", id},
                      {"prefix", prefix},
                      {"expiration", time_text(expiration)},
                      {"createdAt", time_text(created)},
                      {"lastSeen", time_text(last_seen)}};
}

} // namespace

// The numeric id goes out as a decimal string, the form that ids are compared in; createdAt lies
// age_days whole days before now.
bj::object user(std::uint64_t id, std::string_view name, std::string_view display_name,
                  std::string_view email, std::int64_t age_days) {
  return bj::object{{"id", std::to_string(id)},
                      {"name", name},
                      {"displayName", display_name},
                      {"email", email},
                      {"createdAt", time_text(util::now() - age_days * kDay)}};
}

// Only devices on kCustomerServerId become nodes, each with its node number as a string id and its
// host as both names.
bj::array demo_nodes() {
  bj::array nodes;
  for (const D& d : devices()) {
    if (d.server != kCustomerServerId) continue;
    nodes.push_back(bj::object{{"id", std::to_string(d.node)},
                                 {"givenName", d.host},
                                 {"name", d.host},
                                 {"online", d.online}});
  }
  return nodes;
}

// All times are relative to construction: key "7" runs out in six days, key "8" in twenty hours,
// and key "5" expired thirty days ago.
ApiState::ApiState() : policy_(kPolicy) {
  const Time now = util::now();
  users_ = {
      user(1, "technik", "Technik", "technik@example.com", 420),
      user(2, "praxis-am-park", "Praxis am Park", "it@praxis-am-park.example.org", 310),
      user(3, "kanzlei-am-markt", "Kanzlei am Markt", "", 250),
      user(4, "autohaus-am-ring", "Autohaus am Ring", "", 120),
  };
  preauth_keys_ = {
      preauth_key("7", join({kPreAuthKeyPrefix, "kassen-", "Vq8sN1aZ8nSa1VlQ9kMb0Go"}), nullptr,
                  true, true, now + 6 * kDay, now - kDay, bj::array{"tag:kasse"}),
      preauth_key("8", join({kPreAuthKeyPrefix, "kanzlei-", "R4aF3iNu8HkV3oNj7fUz"}), users_[2],
                  false, false, now + 20 * kHour, now - 4 * kHour, {}),
      preauth_key("5", join({kPreAuthKeyPrefix, "praxis-", "H3gG7uKy5VnQ4lNi2GfS8d"}), users_[1],
                  false, true, now - 30 * kDay, now - 31 * kDay, {}),
  };
  api_keys_ = {
      api_key("1", join({kApiKeyPrefix, "Tq8mZ2xK", kMask}), now + 300 * kDay, now - 65 * kDay,
              now - 40),
      api_key("2", join({kApiKeyPrefix, "bW4nR7cP", kMask}), now - 10 * kDay, now - 375 * kDay,
              now - 12 * kDay),
  };
  policy_updated_ = now - 3 * kDay;
}

// Each call advances the counter that create_user also increments directly, so users and keys
// never share an id.
std::string ApiState::next_id() { return std::to_string(++next_id_); }

Answer ApiState::handle(std::string_view method, std::string_view target, std::string_view text) {
  // The body's memory is released in one piece: a deeply nested body needs
  // no destruction as deep as its nesting.
  bj::monotonic_resource scratch;
  // Values read from the body live in scratch and are released when handle returns.
  const bj::value body = read_body(text, &scratch);
  const std::size_t question = target.find('?');
  // Everything after the first "?" is the query; without one, the whole target is the path.
  const std::string_view query =
      question == std::string_view::npos ? std::string_view() : target.substr(question + 1);
  const std::vector<std::string_view> segments = split_path(target.substr(0, question));

  // "*" in a pattern stands for any one segment.
  const auto is = [&](std::string_view m, std::initializer_list<std::string_view> pattern) {
    if (method != m || segments.size() != pattern.size()) return false;
    std::size_t i = 0;
    for (std::string_view p : pattern) {
      if (p != "*" && p != segments[i]) return false;
      ++i;
    }
    return true;
  };
  // Also the answer for any request that no pattern matches.
  const Answer empty{200, bj::object{}};

  if (is("DELETE", {"api", "v1", "user", "*"})) {
    remove_by_id(users_, segments[3]);
    return empty;
  }
  if (is("DELETE", {"api", "v1", "preauthkey"})) {
    // The rest of the query after "id=" is taken raw as the id: it is neither percent-decoded nor
    // split at "&".
    if (query.starts_with("id=")) remove_by_id(preauth_keys_, query.substr(3));
    return empty;
  }
  if (is("GET", {"health"})) return {200, bj::object{{"status", "pass"}}};
  if (is("GET", {"version"})) return {200, bj::object{{"version", kHeadscaleVersion}}};
  if (is("GET", {"api", "v1", "preauthkey"}))
    return {200, bj::object{{"preAuthKeys", preauth_keys_}}};
  if (is("GET", {"api", "v1", "apikey"})) return {200, bj::object{{"apiKeys", api_keys_}}};
  if (is("GET", {"api", "v1", "policy"}))
    return {200, bj::object{{"policy", policy_}, {"updatedAt", time_text(policy_updated_)}}};
  if (is("GET", {"api", "v1", "node"})) return {200, bj::object{{"nodes", demo_nodes()}}};
  if (is("GET", {"api", "v1", "user"})) return {200, bj::object{{"users", users_}}};
  if (is("PUT", {"api", "v1", "policy"})) return check_policy(body, true);
  // Whatever the body holds, registration always answers with the same node.
  if (is("POST", {"api", "v1", "auth", "register"})) {
    return {200, bj::object{{"node", bj::object{{"givenName", "neuer-pc"},
                                                    {"id", "99"},
                                                    {"name", "neuer-pc"}}}}};
  }
  if (is("POST", {"api", "v1", "apikey", "expire"})) {
    expire_by_id(api_keys_, field(body, "id"));
    return empty;
  }
  if (is("POST", {"api", "v1", "policy", "check"})) return check_policy(body, false);
  if (is("POST", {"api", "v1", "preauthkey", "expire"})) {
    expire_by_id(preauth_keys_, field(body, "id"));
    return empty;
  }
  // The name arrives percent-encoded in the path, while segments[3] is the user id.
  if (is("POST", {"api", "v1", "user", "*", "rename", "*"})) {
    rename_user(segments[3], segments[5]);
    return empty;
  }
  if (is("POST", {"api", "v1", "preauthkey"})) return create_preauth_key(body);
  if (is("POST", {"api", "v1", "apikey"})) return create_api_key(body);
  if (is("POST", {"api", "v1", "user"})) return create_user(body);
  return empty;
}

// A missing or non-string name becomes "neu", and the other fields become empty; the new user is
// created with an age of zero days.
Answer ApiState::create_user(const bj::value& body) {
  const std::uint64_t id = ++next_id_;
  const bj::value& name = field(body, "name");
  const bj::value& display_name = field(body, "displayName");
  const bj::value& email = field(body, "email");
  bj::object created = user(id, name.is_string() ? name.get_string() : "neu",
                              display_name.is_string() ? display_name.get_string() : "",
                              email.is_string() ? email.get_string() : "", 0);
  users_.push_back(created);
  return {200, bj::object{{"user", std::move(created)}}};
}

// The owner is the stored user whose id equals the body's "user" value, compared as JSON; when
// none matches, the key is stored with a null owner.
Answer ApiState::create_preauth_key(const bj::value& body) {
  const std::string id = next_id();
  bj::value owner = nullptr;
  const bj::value& wanted = field(body, "user");
  for (const bj::value& u : users_) {
    if (u.as_object().at("id") == wanted) {
      owner = u;
      break;
    }
  }
  // The core's client cannot read null flags or tags: a field that is missing
  // or of the wrong kind takes Headscale's own default.
  const bj::value& reusable = field(body, "reusable");
  const bj::value& ephemeral = field(body, "ephemeral");
  const bj::value& expiration = field(body, "expiration");
  const bj::value& tags = field(body, "aclTags");
  bj::object key{{"id", id},
                   {"key", join({kPreAuthKeyPrefix, kNewKeyWord, id, kNewPreAuthKeyTail})},
                   {"user", std::move(owner)},
                   {"reusable", reusable.is_bool() && reusable.get_bool()},
                   {"ephemeral", ephemeral.is_bool() && ephemeral.get_bool()},
                   {"used", false},
                   {"expiration", expiration.is_string() ? expiration : bj::value(kNoExpiry)},
                   {"createdAt", time_text(util::now())},
                   {"aclTags", is_string_list(tags) ? tags : bj::value(bj::array{})}};
  // New keys go to the front, so the list shows the newest first.
  preauth_keys_.insert(preauth_keys_.begin(), key);
  return {200, bj::object{{"preAuthKey", std::move(key)}}};
}

// Only the masked prefix is stored, and a missing expiration is stored as null; the full key text
// is answered just once, here.
Answer ApiState::create_api_key(const bj::value& body) {
  const std::string id = next_id();
  const std::string head = join({kApiKeyPrefix, kNewKeyWord, id});
  const bj::value& expiration = field(body, "expiration");
  bj::object key{{"id", id},
                   {"prefix", head + std::string(kMask)},
                   {"expiration", expiration.is_string() ? expiration : bj::value(nullptr)},
                   {"createdAt", time_text(util::now())}};
  api_keys_.insert(api_keys_.begin(), std::move(key));
  return {200, bj::object{{"apiKey", head + std::string(kNewApiKeyTail)}}};
}

// Accepts text that is not blank and has as many "{" as "}", counting braces in strings and
// comments alike: "{ }}" gives 1 against 2 and is answered with 400. With store false, as for the
// check route, a valid policy changes nothing.
Answer ApiState::check_policy(const bj::value& body, bool store) {
  const bj::value& candidate = field(body, "policy");
  const std::string_view text =
      candidate.is_string() ? std::string_view(candidate.get_string()) : std::string_view();
  const auto count = [&](char c) { return std::count(text.begin(), text.end(), c); };
  if (util::is_blank(text) || count('{') != count('}')) {
    return {400, bj::object{{"code", 3}, {"message", "parsing policy: unbalanced braces"}}};
  }
  if (!store) return {200, bj::object{}};
  policy_ = text;
  policy_updated_ = util::now();
  return {200, bj::object{{"policy", policy_}, {"updatedAt", time_text(policy_updated_)}}};
}

// A name that does not decode to valid UTF-8 is stored as the empty string; every user carrying
// that id is renamed.
void ApiState::rename_user(std::string_view id, std::string_view encoded_name) {
  std::string name = percent_decode(encoded_name);
  if (!util::is_valid_utf8(name)) name.clear();
  for (bj::value& u : users_) {
    bj::object& object = u.as_object();
    const bj::value* user_id = object.if_contains("id");
    if (user_id != nullptr && user_id->is_string() && user_id->get_string() == id)
      object["name"] = name;
  }
}

} // namespace tdw::demo
