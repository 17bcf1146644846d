#pragma once

#include "json/read.h"
#include "json/slices.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tdw::tailscale {

// The records of "tailscale status --json". Times stay text here.

struct Tailnet {
  std::string name;
  std::string magic_dns_suffix;
  bool operator==(const Tailnet&) const = default;
};

struct UserProfile {
  std::uint64_t id = 0;
  std::string login_name;
  std::string display_name;
  bool operator==(const UserProfile&) const = default;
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

  bool operator==(const PeerStatus&) const = default;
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

  bool operator==(const Status&) const = default;
};

// Reads the whole output of "tailscale status --json". "Peer", "User" and
// "Health" given as null read as empty: a logged-out client prints them so.
json::Result<Status> read_status(std::string_view text);

// A large status read in slices of peers that may be read side by side: the
// text is parsed once, then each slice's peers are read. A status that fails
// anywhere is read again from the start with read_status, so that its error
// is the one a plain read gives.
class StatusReading {
 public:
  explicit StatusReading(std::string text);
  StatusReading(const StatusReading&) = delete;
  StatusReading& operator=(const StatusReading&) = delete;

  std::size_t slices() const { return slices_.size(); }
  // Reads slice `i`; slices are read on any threads, each at most once.
  void read_slice(std::size_t i) noexcept;
  // The status, once every slice has been read.
  json::Result<Status> finish();

 private:
  std::string text_;
  std::unique_ptr<json::Document> document_; // over text_; gone after finish
  Status status_;                            // all but the peers
  std::vector<std::pair<std::string_view, json::Value>> peer_members_;
  std::vector<PeerStatus> peers_;
  json::Slices slices_;
  bool found_ = false;
};

} // namespace tdw::tailscale
