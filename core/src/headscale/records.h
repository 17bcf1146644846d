#pragma once

// The records in which a Headscale server's REST answers arrive. Reading is
// forgiving about missing keys (defaults) and strict about present ones (a
// value of the wrong kind fails the whole answer). Times stay the server's
// RFC 3339 text; only the conversions to the core records read them.

#include "json/read.h"
#include "models.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tdw::headscale {

struct User {
  std::uint64_t id = 0;
  std::string name;
  std::string display_name;
  std::string email;
  std::string provider;
  std::optional<std::string> created_at;
  bool operator==(const User&) const = default;
};

struct PreAuthKey {
  std::uint64_t id = 0;
  std::string key;
  // The owning user as an object.
  std::optional<User> user;
  // Servers up to v0.25 send the owner as the user's name (a string) instead.
  std::optional<std::string> user_name;
  bool reusable = false;
  bool ephemeral = false;
  bool used = false;
  std::optional<std::string> expiration;
  std::optional<std::string> created_at;
  std::vector<std::string> acl_tags;
  bool operator==(const PreAuthKey&) const = default;
};

struct ApiKey {
  std::uint64_t id = 0;
  std::string prefix;
  std::optional<std::string> expiration;
  std::optional<std::string> created_at;
  std::optional<std::string> last_seen;
  bool operator==(const ApiKey&) const = default;
};

struct Node {
  std::uint64_t id = 0;
  std::string machine_key;
  std::string node_key;
  std::vector<std::string> ip_addresses;
  std::string name;
  std::string given_name;
  std::optional<User> user;
  std::optional<std::string> last_seen;
  std::optional<std::string> expiry;
  std::optional<std::string> created_at;
  std::optional<std::string> register_method;
  bool online = false;
  std::vector<std::string> approved_routes;
  std::vector<std::string> available_routes;
  std::vector<std::string> subnet_routes;
  std::vector<std::string> forced_tags;
  std::vector<std::string> valid_tags;
  std::vector<std::string> tags;

  // `tags`, then the forced and the valid tags not yet among them, in order.
  std::vector<std::string> all_tags() const;
  bool operator==(const Node&) const = default;
};

// The lenient id: a non-negative whole number in 64 bits, or a string of
// decimal digits with an optional "+"; anything else (any JSON value) gives 0.
std::uint64_t de_u64(json::Value v);

User read_user(json::Value v);
PreAuthKey read_preauth_key(json::Value v);
ApiKey read_api_key(json::Value v);
Node read_node(json::Value v);
// The same into `node`, which holds the defaults of fields not present.
void read_node_into(json::Value v, Node& node);

// Conversions to the core records; times through util::parse_time.
HsUser to_hs_user(User user);
// `now`: the current time in whole seconds (keys expire at or before it).
HsPreAuthKey to_hs_preauth_key(PreAuthKey key, Time now);
HsApiKey to_hs_api_key(ApiKey key, Time now);

// ACL tags as the server expects them: trimmed, blank ones dropped, "tag:"
// put in front where missing; order and repeats kept.
std::vector<std::string> normalize_tags(const std::vector<std::string>& tags);

} // namespace tdw::headscale
