#include "tailscale/status.h"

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

PeerStatus read_peer(json::Value v) { return json::read_record(v, kPeer); }
UserProfile read_user(json::Value v) { return json::read_record(v, kUser); }

constexpr json::Field<Status> kStatusFields[] = {
    {"Version", field::text<&Status::version>},
    {"BackendState", field::text<&Status::backend_state>},
    {"Self", [](json::Value v, Status& s) { s.self = json::read_optional(v, read_peer); }},
    {"Peer",
     [](json::Value v, Status& s) {
       s.peer = v.is_null() ? TextMap<PeerStatus>{} : json::read_map(v, read_peer, json::kMaxRecords);
     }},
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
constexpr json::RecordLayout<Status> kStatus{"struct Status", kStatusFields};

} // namespace

std::string PeerStatus::fqdn() const {
  std::string name = dns_name;
  while (name.ends_with('.')) name.pop_back();
  return name;
}

std::string PeerStatus::short_name() const {
  std::string name = fqdn();
  name.resize(std::min(name.size(), name.find('.')));
  return name.empty() ? host_name : name;
}

json::Result<Status> read_status(std::string_view text) {
  return json::read(text, [](json::Value v) { return json::read_record(v, kStatus); });
}

} // namespace tdw::tailscale
