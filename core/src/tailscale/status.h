#pragma once

#include "json/read.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tdw::tailscale {

// The records of "tailscale status --json". Times stay text here.

struct Tailnet {
  std::string name;
  std::string magic_dns_suffix;
};

struct UserProfile {
  std::uint64_t id = 0;
  std::string login_name;
  std::string display_name;
};

struct PeerStatus {
  std::string id;
  std::uint64_t node_id = 0;
  std::string public_key;
  std::string host_name;
  std::string dns_name;
  std::string os;
  std::uint64_t user_id = 0;
  std::optional<std::vector<std::string>> tailscale_ips;
  std::optional<std::vector<std::string>> tags;
  std::string cur_addr;
  std::string relay;
  std::uint64_t rx_bytes = 0;
  std::uint64_t tx_bytes = 0;
  std::string created;
  std::string last_seen;
  bool online = false;
  bool exit_node = false;
  bool exit_node_option = false;
  std::optional<std::string> key_expiry;
  bool expired = false;
  std::optional<std::vector<std::string>> primary_routes;

  // The DNS name without trailing dots.
  std::string fqdn() const;
  // The first label of fqdn(), or the host name when that label is empty.
  std::string short_name() const;
};

template <class V>
using TextMap = std::map<std::string, V, std::less<>>;

struct Status {
  std::string version;
  std::string backend_state;
  std::optional<PeerStatus> self;
  TextMap<PeerStatus> peer;     // key: free text
  TextMap<UserProfile> user;    // key: the user's id in decimal
  std::optional<Tailnet> current_tailnet;
  std::string magic_dns_suffix;
  std::vector<std::string> health;
};

// Reads the whole output of "tailscale status --json". "Peer", "User" and
// "Health" given as null read as empty: a logged-out client prints them so.
json::Result<Status> read_status(std::string_view text);

} // namespace tdw::tailscale
