/*
 * Defines the JSON layouts of the status records and reads a status in one of two ways.
 * read_status reads the whole document in one pass through kStatus. StatusReading parses the text
 * once and reads everything but the peers through kStatusBesidePeers, whose "Peer" entry only
 * checks the map's shape. It then collects each peer's key and value, lets callers read the peers
 * in slices, possibly on several threads, and merges them in finish. A failure in construction or
 * in any slice makes finish read the text again with read_status, so the error is the one a plain
 * read gives.
 */
#include "tailscale/status.h"

#include <algorithm>
#include <utility>

#include "json/field_readers.h"

namespace tdw::tailscale {
namespace {

namespace field = json::field;

constexpr json::Field<Tailnet> kTailnetFields[] = {
    {"Name", field::text<&Tailnet::name>},
    {"MagicDNSSuffix", field::text<&Tailnet::magic_dns_suffix>},
};
constexpr json::RecordLayout<Tailnet> kTailnet{"struct Tailnet", kTailnetFields};

constexpr json::Field<UserProfile> kUserFields[] = {
    {"ID", field::count<&UserProfile::id>},
    {"LoginName", field::text<&UserProfile::login_name>},
    {"DisplayName", field::text<&UserProfile::display_name>},
};
constexpr json::RecordLayout<UserProfile> kUser{"struct UserProfile", kUserFields};

constexpr json::Field<PeerStatus> kPeerFields[] = {
    {"ID", field::text<&PeerStatus::id>},
    {"NodeID", field::count<&PeerStatus::node_id>},
    {"PublicKey", field::text<&PeerStatus::public_key>},
    {"HostName", field::text<&PeerStatus::host_name>},
    {"DNSName", field::text<&PeerStatus::dns_name>},
    {"OS", field::text<&PeerStatus::os>},
    {"UserID", field::count<&PeerStatus::user_id>},
    {"TailscaleIPs", field::optional_text_list<&PeerStatus::tailscale_ips>},
    {"Tags", field::optional_text_list<&PeerStatus::tags>},
    {"CurAddr", field::text<&PeerStatus::cur_addr>},
    {"Relay", field::text<&PeerStatus::relay>},
    {"RxBytes", field::count<&PeerStatus::rx_bytes>},
    {"TxBytes", field::count<&PeerStatus::tx_bytes>},
    {"Created", field::text<&PeerStatus::created>},
    {"LastSeen", field::text<&PeerStatus::last_seen>},
    {"Online", field::flag<&PeerStatus::online>},
    {"ExitNode", field::flag<&PeerStatus::exit_node>},
    {"ExitNodeOption", field::flag<&PeerStatus::exit_node_option>},
    {"KeyExpiry", field::optional_text<&PeerStatus::key_expiry>},
    {"Expired", field::flag<&PeerStatus::expired>},
    {"PrimaryRoutes", field::optional_text_list<&PeerStatus::primary_routes>},
};
constexpr json::RecordLayout<PeerStatus> kPeer{"struct PeerStatus", kPeerFields};

// Plain functions, so they can be handed to read_map and read_optional as per-value readers.
PeerStatus read_peer(json::Value v) { return json::read_record(v, kPeer); }
UserProfile read_user(json::Value v) { return json::read_record(v, kUser); }

void read_peers(json::Value v, Status& s) {
  s.peer = v.is_null() ? TextMap<PeerStatus>{} : json::read_map(v, read_peer, json::kMaxRecords);
}

// Checks what read_peers checks before the peers themselves, which a
// StatusReading reads later.
void check_peers(json::Value v, Status&) {
  // Mirrors read_peers: a null "Peer" is accepted, and the same kMaxRecords figure read_peers
  // passes to read_map bounds the member count here.
  if (v.is_null()) return;
  if (v.kind() != json::Kind::Object) v.fail_invalid_type("a map");
  json::check_size(v, json::kMaxRecords, "members");
}

// One status layout that differs only in how "Peer" is handled, so kStatus and kStatusBesidePeers
// share every other key.
template <void (*Peers)(json::Value, Status&)>
constexpr json::Field<Status> kStatusFields[] = {
    {"Version", field::text<&Status::version>},
    {"BackendState", field::text<&Status::backend_state>},
    {"Self", [](json::Value v, Status& s) { s.self = json::read_optional(v, read_peer); }},
    {"Peer", Peers},
    {"User",
     [](json::Value v, Status& s) {
       s.user = v.is_null() ? TextMap<UserProfile>{} : json::read_map(v, read_user, json::kMaxRecords);
     }},
    {"CurrentTailnet",
     [](json::Value v, Status& s) {
       s.current_tailnet = json::read_optional(v, [](json::Value t) { return json::read_record(t, kTailnet); });
     }},
    {"MagicDNSSuffix", field::text<&Status::magic_dns_suffix>},
    {"Health",
     [](json::Value v, Status& s) {
       s.health = v.is_null() ? std::vector<std::string>{} : field::read_text_list(v);
     }},
};
constexpr json::RecordLayout<Status> kStatus{"struct Status", kStatusFields<read_peers>};
constexpr json::RecordLayout<Status> kStatusBesidePeers{"struct Status", kStatusFields<check_peers>};

// About a millisecond of reading each.
constexpr std::size_t kSlicePeers = 512;

} // namespace

std::string PeerStatus::fqdn() const {
  // Every trailing dot is removed, so "a.b." and "a.b.." both give "a.b".
  std::string name = dns_name;
  while (name.ends_with('.')) name.pop_back();
  return name;
}

std::string PeerStatus::short_name() const {
  std::string name = fqdn();
  // find gives npos when there is no dot, and min then keeps the whole name; "a.b" keeps "a". A
  // name that begins with a dot, or an empty DNS name, falls back to host_name.
  name.resize(std::min(name.size(), name.find('.')));
  return name.empty() ? host_name : name;
}

json::Result<Status> read_status(std::string_view text) {
  return json::read(text, [](json::Value v) { return json::read_record(v, kStatus); });
}

// document_ parses text_, the member, because the parameter has already been moved from. text_ is
// declared before document_, so it is initialized first.
StatusReading::StatusReading(std::string text)
    : text_(std::move(text)), document_(std::make_unique<json::Document>(json::Document::parse(text_))) {
  try {
    const json::Value root = document_->root();
    // A root that is not an object leaves found_ false, so finish reads again and reports
    // read_status's error.
    if (root.kind() != json::Kind::Object) return;
    status_ = json::read_record(root, kStatusBesidePeers);
    document_->finish();
    json::ObjectCursor member(root);
    // Walks the root's members a second time and collects each "Peer" object's keys and values in
    // order. A repeated "Peer" key adds its peers after the earlier ones.
    while (member.next()) {
      if (member.key() != "Peer" || member.value().is_null()) continue;
      json::ObjectCursor peer(member.value());
      while (peer.next()) peer_members_.emplace_back(peer.key(), peer.value());
    }
  } catch (const json::Error&) {
    // Any json::Error leaves found_ false, and finish then takes the fallback path.
    return;
  }
  found_ = true;
  // One output slot per collected peer, so each slice writes only its own indices.
  peers_.resize(peer_members_.size());
  slices_ = json::Slices(peer_members_.size(), kSlicePeers);
}

void StatusReading::read_slice(std::size_t i) noexcept {
  // Peer n is read straight into peers_[n]. Failures are left for slices_.any_failed to report in
  // finish rather than thrown, since read_slice is noexcept.
  slices_.read(i, [this](std::size_t n) { json::read_record_into(peer_members_[n].second, kPeer, peers_[n]); });
}

json::Result<Status> StatusReading::finish() {
  // The document is dropped before the text is parsed a second time.
  if (!found_ || slices_.any_failed()) {
    document_.reset();
    return read_status(text_);
  }
  // A key given twice keeps its later peer, as read_status does; the client
  // writes its keys in order, so each peer goes in at the end.
  for (std::size_t i = 0; i < peers_.size(); ++i) {
    // The end() hint makes inserts of keys arriving in ascending order cheap, and insert_or_assign
    // lets a repeated key overwrite its earlier peer.
    status_.peer.insert_or_assign(status_.peer.end(), std::string(peer_members_[i].first), std::move(peers_[i]));
  }
  document_.reset();
  return std::move(status_);
}

} // namespace tdw::tailscale
