#pragma once

// The records of a Headscale server's administration: users, pre-auth keys,
// API keys, the ACL policy and the commands that join a device.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tidewell_core/snapshot.h"

namespace tdw {

struct HsUser {
  std::uint64_t id = 0;
  std::string name;
  std::string display_name;
  std::string email;
  std::string provider;
  std::optional<Time> created;
  bool operator==(const HsUser&) const = default;
};

struct HsPreAuthKey {
  std::uint64_t id = 0;
  std::string key;
  std::optional<std::string> user; // absent for a key without an owner
  std::optional<std::uint64_t> user_id;
  bool reusable = false;
  bool ephemeral = false;
  bool used = false;
  std::optional<Time> expiration;
  std::optional<Time> created;
  std::vector<std::string> acl_tags;
  bool expired = false;
  bool operator==(const HsPreAuthKey&) const = default;
};

// The request for a new pre-auth key; user_id absent asks for a key without an owner.
struct NewPreAuthKey {
  std::optional<std::uint64_t> user_id;
  bool reusable = false;
  bool ephemeral = false;
  std::uint32_t expiration_hours = 0;
  std::vector<std::string> acl_tags;
  bool operator==(const NewPreAuthKey&) const = default;
};

struct HsApiKey {
  std::uint64_t id = 0;
  std::string prefix;
  std::optional<Time> expiration;
  std::optional<Time> created;
  std::optional<Time> last_seen;
  bool expired = false;
  bool operator==(const HsApiKey&) const = default;
};

struct HsPolicy {
  std::string policy;
  std::optional<Time> updated_at;
  bool operator==(const HsPolicy&) const = default;
};

struct JoinCommands {
  std::string linux;
  std::string macos;
  std::string windows;
  std::string tailscale_up;
  bool operator==(const JoinCommands&) const = default;
};

} // namespace tdw
