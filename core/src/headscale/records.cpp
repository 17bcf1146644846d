/*
 * Describes how each Headscale record is read from JSON, and turns read records into the core Hs*
 * records. Each record type has a constant table that maps JSON keys to field readers; read_user,
 * read_node and the others hand a value and its table to json::read_record. Ids go through the
 * lenient de_u64. The to_hs_* conversions parse the RFC 3339 times, mark keys expired against a
 * given now, pick a display name for a key's owner and strip the masked tail from API key
 * prefixes.
 */
#include "headscale/records.h"

#include "json/field_readers.h"
#include "util.h"

#include <algorithm>

namespace tdw::headscale {
namespace {

namespace field = json::field;

// Reads an id through de_u64 into member M, so an id of any JSON kind never fails the record;
// kinds that are neither numbers nor digit strings give 0.
template <auto M>
void lenient_id(json::Value v, field::Rec<M>& r) {
  r.*M = de_u64(v);
}

constexpr json::Field<User> kUserFields[] = {
    {"id", lenient_id<&User::id>},
    {"name", field::text<&User::name>},
    {"displayName", field::text<&User::display_name>},
    {"email", field::text<&User::email>},
    {"provider", field::text<&User::provider>},
    {"createdAt", field::optional_text<&User::created_at>},
};
constexpr json::RecordLayout<User> kUser{"struct User", kUserFields};

std::optional<User> read_optional_user(json::Value v) { return json::read_optional(v, read_user); }

constexpr json::Field<PreAuthKey> kPreAuthKeyFields[] = {
    {"id", lenient_id<&PreAuthKey::id>},
    {"key", field::text<&PreAuthKey::key>},
    {"user",
     [](json::Value v, PreAuthKey& k) {
       if (v.kind() == json::Kind::String) {
         k.user_name = json::read_string(v);
         k.user.reset();
       } else {
         k.user = read_optional_user(v);
         k.user_name.reset();
       }
     }},
    {"reusable", field::flag<&PreAuthKey::reusable>},
    {"ephemeral", field::flag<&PreAuthKey::ephemeral>},
    {"used", field::flag<&PreAuthKey::used>},
    {"expiration", field::optional_text<&PreAuthKey::expiration>},
    {"createdAt", field::optional_text<&PreAuthKey::created_at>},
    {"aclTags", field::text_list<&PreAuthKey::acl_tags>},
};
constexpr json::RecordLayout<PreAuthKey> kPreAuthKey{"struct PreAuthKey", kPreAuthKeyFields};

constexpr json::Field<ApiKey> kApiKeyFields[] = {
    {"id", lenient_id<&ApiKey::id>},
    {"prefix", field::text<&ApiKey::prefix>},
    {"expiration", field::optional_text<&ApiKey::expiration>},
    {"createdAt", field::optional_text<&ApiKey::created_at>},
    {"lastSeen", field::optional_text<&ApiKey::last_seen>},
};
constexpr json::RecordLayout<ApiKey> kApiKey{"struct ApiKey", kApiKeyFields};

constexpr json::Field<Node> kNodeFields[] = {
    {"id", lenient_id<&Node::id>},
    {"machineKey", field::text<&Node::machine_key>},
    {"nodeKey", field::text<&Node::node_key>},
    {"ipAddresses", field::text_list<&Node::ip_addresses>},
    {"name", field::text<&Node::name>},
    {"givenName", field::text<&Node::given_name>},
    {"user", [](json::Value v, Node& n) { n.user = read_optional_user(v); }},
    {"lastSeen", field::optional_text<&Node::last_seen>},
    {"expiry", field::optional_text<&Node::expiry>},
    {"createdAt", field::optional_text<&Node::created_at>},
    {"registerMethod", field::optional_text<&Node::register_method>},
    {"online", field::flag<&Node::online>},
    {"approvedRoutes", field::text_list<&Node::approved_routes>},
    {"availableRoutes", field::text_list<&Node::available_routes>},
    {"subnetRoutes", field::text_list<&Node::subnet_routes>},
    {"forcedTags", field::text_list<&Node::forced_tags>},
    {"validTags", field::text_list<&Node::valid_tags>},
    {"tags", field::text_list<&Node::tags>},
};
constexpr json::RecordLayout<Node> kNode{"struct Node", kNodeFields};

// Accepts an optional "+" followed only by ASCII digits. An empty string, a lone "+", any other
// character or an overflow gives 0; e.g. "+42" gives 42.
std::uint64_t decimal_id(std::string_view s) {
  if (s.starts_with('+')) s.remove_prefix(1);
  if (s.empty()) return 0;
  std::uint64_t value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return 0;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Checks, before multiplying, that value * 10 + digit stays within UINT64_MAX. At value
    // 1844674407370955161, digit 5 passes and gives UINT64_MAX, while digit 6 fails and gives 0.
    if (value > (UINT64_MAX - digit) / 10) return 0;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<Time> time_of(const std::optional<std::string>& text) {
  return text ? util::parse_time(*text) : std::nullopt;
}

// An expiration equal to now already counts as expired; no expiration means never expired.
bool expired_at(const std::optional<Time>& expiration, Time now) { return expiration && *expiration <= now; }

} // namespace

std::uint64_t de_u64(json::Value v) {
  switch (v.kind()) {
    // Only unsigned JSON numbers and strings are read. Every other kind, including null, gives 0.
    case json::Kind::UInt: return v.get_uint();
    case json::Kind::String: return decimal_id(v.get_string());
    default: return 0;
  }
}

User read_user(json::Value v) { return json::read_record(v, kUser); }
PreAuthKey read_preauth_key(json::Value v) { return json::read_record(v, kPreAuthKey); }
ApiKey read_api_key(json::Value v) { return json::read_record(v, kApiKey); }
Node read_node(json::Value v) { return json::read_record(v, kNode); }
// Fills an existing Node, as NodeListReading does for its presized list; fields whose keys are
// absent keep the node's current values.
void read_node_into(json::Value v, Node& node) { json::read_record_into(v, kNode, node); }

std::vector<std::string> Node::all_tags() const {
  std::vector<std::string> out = tags;
  // Forced tags are added before valid tags, and std::find keeps only first occurrences. For
  // example, tags {a}, forced {b, a} and valid {b, c} give {a, b, c}; repeats within tags itself
  // remain.
  for (const auto* extra : {&forced_tags, &valid_tags}) {
    for (const auto& tag : *extra) {
      if (std::find(out.begin(), out.end(), tag) == out.end()) out.push_back(tag);
    }
  }
  return out;
}

HsUser to_hs_user(User user) {
  HsUser out;
  out.id = user.id;
  out.name = std::move(user.name);
  out.display_name = std::move(user.display_name);
  out.email = std::move(user.email);
  out.provider = std::move(user.provider);
  out.created = time_of(user.created_at);
  return out;
}

HsPreAuthKey to_hs_preauth_key(PreAuthKey key, Time now) {
  HsPreAuthKey out;
  out.id = key.id;
  out.key = std::move(key.key);
  out.reusable = key.reusable;
  out.ephemeral = key.ephemeral;
  out.used = key.used;
  out.acl_tags = std::move(key.acl_tags);
  out.expiration = time_of(key.expiration);
  out.created = time_of(key.created_at);
  out.expired = expired_at(out.expiration, now);
  if (key.user) {
    User& u = *key.user;
    // The owner shown is the name, else the display name, else the email, which may be "" when all
    // three are empty. user_id is set only when the owner came as an object.
    out.user = !u.name.empty() ? std::move(u.name) : !u.display_name.empty() ? std::move(u.display_name) : std::move(u.email);
    out.user_id = u.id;
  } else if (key.user_name) {
    // Only the name is known; the server did not say which id it has.
    out.user = std::move(*key.user_name);
  }
  return out;
}

HsApiKey to_hs_api_key(ApiKey key, Time now) {
  HsApiKey out;
  out.id = key.id;
  std::string prefix = std::move(key.prefix);
  while (prefix.ends_with("-***")) prefix.resize(prefix.size() - 4);
  out.prefix = std::move(prefix);
  out.expiration = time_of(key.expiration);
  out.created = time_of(key.created_at);
  out.last_seen = time_of(key.last_seen);
  out.expired = expired_at(out.expiration, now);
  return out;
}

std::vector<std::string> normalize_tags(const std::vector<std::string>& tags) {
  std::vector<std::string> out;
  for (const std::string& tag : tags) {
    const std::string_view t = util::trim(tag);
    if (t.empty()) continue;
    // For example, {" web ", "", "tag:db"} gives {"tag:web", "tag:db"}; the "tag:" check is
    // case-sensitive.
    out.push_back(t.starts_with("tag:") ? std::string(t) : "tag:" + std::string(t));
  }
  return out;
}

} // namespace tdw::headscale
