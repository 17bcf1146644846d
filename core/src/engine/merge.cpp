/*
 * Merges a server's Headscale node list with the local tailscale status into one device list,
 * sorted by lower-cased name or alias. MergePlan pairs each node with at most one local peer
 * through PeerIndex, adds the unmatched peers, and gives each planned device its place in sorted
 * order. build then fills each place from the node, which peer data overrides or completes, or
 * from the peer alone, and lay_over adds stored metadata and open ports from the probe cache.
 * merge_devices_into appends the result to an existing list.
 */
#include "engine/merge.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <optional>
#include <unordered_map>
#include <utility>

#include "utf8.h"
#include "engine/peer_id.h"
#include "util.h"

namespace tdw {
namespace {

// The no-match value; it is also larger than any index, so std::min over two lookups picks a real
// match.
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

// One local peer or the self entry; ipv4 is a view into the peer's address list, and matched is
// set once a node claims it.
struct PeerEntry {
  const tailscale::PeerStatus* peer;
  bool is_self;
  std::uint64_t numeric_id;
  std::optional<std::string_view> ipv4;
  bool matched = false;
};

// Any colon counts as IPv6; everything else counts as IPv4.
bool is_ipv6(std::string_view address) { return address.find(':') != std::string_view::npos; }

template <class List>
std::optional<std::string_view> first_ipv4(const List& addresses) {
  for (const std::string& a : addresses) {
    if (!is_ipv6(a)) return a;
  }
  return std::nullopt;
}

template <class List>
std::optional<std::string_view> first_ipv6(const List& addresses) {
  for (const std::string& a : addresses) {
    if (is_ipv6(a)) return a;
  }
  return std::nullopt;
}

std::optional<std::string_view> peer_ipv4(const tailscale::PeerStatus& peer) {
  return peer.tailscale_ips ? first_ipv4(*peer.tailscale_ips) : std::nullopt;
}

std::optional<std::string_view> peer_ipv6(const tailscale::PeerStatus& peer) {
  return peer.tailscale_ips ? first_ipv6(*peer.tailscale_ips) : std::nullopt;
}

std::optional<std::string> owned(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  return std::string(*text);
}

std::optional<std::string> non_empty(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return text;
}

std::optional<Time> time_of(const std::optional<std::string>& text) {
  return text ? util::parse_time(*text) : std::nullopt;
}

// The id test's key: numeric id and first IPv4 text, two absent texts equal.
struct IdKey {
  std::uint64_t id;
  std::optional<std::string_view> ipv4;
  // Defaulted comparison: two absent addresses are equal, while an absent one never equals a
  // present one.
  bool operator==(const IdKey&) const = default;
};

struct IdKeyHash {
  // Without an address the hash is the id's hash alone; otherwise the address's hash is mixed into
  // it.
  std::size_t operator()(const IdKey& k) const noexcept {
    const std::size_t h = std::hash<std::uint64_t>{}(k.id);
    if (!k.ipv4) return h;
    return h ^ (std::hash<std::string_view>{}(*k.ipv4) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
  }
};

// Finds, for each node, the first peer entry that passes the key test or the
// id test, with one hash lookup per test instead of a scan of the list.
class PeerIndex {
 public:
  // try_emplace keeps the first index for a repeated key, so lookups return the earliest entry,
  // which is the self entry when one exists.
  explicit PeerIndex(const std::vector<PeerEntry>& entries) {
    by_key_.reserve(entries.size());
    by_id_.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
      by_key_.try_emplace(entries[i].peer->public_key, i);
      by_id_.try_emplace(IdKey{entries[i].numeric_id, entries[i].ipv4}, i);
    }
  }

  // Of the key match and the id match, the smaller index wins; if the key test finds entry 4 and
  // the id test entry 1, the node gets entry 1. An empty node key skips the key test.
  std::size_t find(const headscale::Node& node) const {
    std::size_t found = kNone;
    if (!node.node_key.empty()) {
      if (auto it = by_key_.find(node.node_key); it != by_key_.end()) found = it->second;
    }
    if (auto it = by_id_.find(IdKey{node.id, first_ipv4(node.ip_addresses)}); it != by_id_.end()) {
      found = std::min(found, it->second);
    }
    return found;
  }

 private:
  std::unordered_map<std::string_view, std::size_t> by_key_;
  std::unordered_map<IdKey, std::size_t, IdKeyHash> by_id_;
};

// Falls back from name to display name to email; none when all three are empty.
std::optional<std::string> user_label(const headscale::Node& node) {
  if (!node.user) return std::nullopt;
  const auto& u = *node.user;
  const std::string& label = !u.name.empty() ? u.name : !u.display_name.empty() ? u.display_name : u.email;
  return non_empty(label);
}

// The status's user map is keyed by the id in decimal text.
std::string local_login(const tailscale::Status* status, std::uint64_t user_id) {
  if (status == nullptr) return {};
  auto it = status->user.find(std::to_string(user_id));
  return it == status->user.end() ? std::string() : it->second.login_name;
}

std::optional<std::string> register_label(const std::optional<std::string>& method) {
  if (!method) return std::nullopt;
  if (*method == "REGISTER_METHOD_CLI") return "CLI";
  if (*method == "REGISTER_METHOD_OIDC") return "OIDC";
  if (*method == "REGISTER_METHOD_AUTH_KEY") return "Auth-Key";
  // Any other method is shown as unknown; an absent one shows nothing.
  return "unbekannt";
}

bool has_default_route(const std::vector<std::string>& routes) {
  return std::find(routes.begin(), routes.end(), "0.0.0.0/0") != routes.end();
}

std::optional<Time> later(std::optional<Time> a, std::optional<Time> b) {
  if (a && b) return std::max(*a, *b);
  // The later of two times, or whichever one is present.
  return a ? a : b;
}

// Fills `d`, a device fresh from its default constructor (or set to one).
void from_node(Device& d, Time now, std::string_view server_id, const headscale::Node& node,
               const PeerEntry* entry, const tailscale::Status* status, const KnownOsMap& known_os) {
  // The node's data is filled first; a matched peer then adds local details and fills addresses
  // the node lacks.
  const tailscale::PeerStatus* peer = entry ? entry->peer : nullptr;
  d.key = device_key(server_id, node.id);
  d.server_id = std::string(server_id);
  d.node_id = node.id;
  d.given_name = !node.given_name.empty() ? node.given_name : node.name;
  d.name = d.given_name;
  // The peer's host name is preferred when it is non-empty.
  d.hostname = peer && !peer->host_name.empty() ? peer->host_name : node.name;
  d.ipv4 = owned(first_ipv4(node.ip_addresses));
  d.ipv6 = owned(first_ipv6(node.ip_addresses));
  if (auto label = user_label(node)) {
    d.user = std::move(*label);
  } else if (peer) {
    d.user = local_login(status, peer->user_id);
  }
  if (node.user) d.user_id = node.user->id;
  d.tags = node.all_tags();
  d.created = time_of(node.created_at);
  d.expiry = time_of(node.expiry);
  // A key expiring exactly now already counts as expired.
  d.expired = d.expiry && *d.expiry <= now;
  d.exit_node_option = has_default_route(node.approved_routes);
  d.approved_routes = node.approved_routes;
  d.available_routes = node.available_routes;
  d.register_method = register_label(node.register_method);

  if (peer) {
    d.dns_name = peer->fqdn();
    if (!d.ipv4) d.ipv4 = owned(peer_ipv4(*peer));
    if (!d.ipv6) d.ipv6 = owned(peer_ipv6(*peer));
    d.os = peer->os;
    // This computer always counts as online.
    d.online = entry->is_self || peer->online;
    // The later of the server's and the peer's last-seen times.
    if (!d.online) d.last_seen = later(time_of(node.last_seen), util::parse_time(peer->last_seen));
    d.expired = d.expired || peer->expired;
    d.is_self = entry->is_self;
    d.in_local_netmap = true;
    d.cur_addr = non_empty(peer->cur_addr);
    d.relay = non_empty(peer->relay);
    d.exit_node_option = peer->exit_node_option || d.exit_node_option;
    d.is_exit_node = peer->exit_node;
    d.rx_bytes = peer->rx_bytes;
    d.tx_bytes = peer->tx_bytes;
    d.source = DeviceSource::Both;
  } else {
    // Only the local client tells the operating system: while it lists no
    // peer for the node (logged out, or the node hidden from it), the one it
    // reported last stays.
    if (auto it = known_os.find(d.key); it != known_os.end()) d.os = std::string(it->second);
    d.online = node.online;
    if (!d.online) d.last_seen = time_of(node.last_seen);
    d.source = DeviceSource::Api;
  }
}

// Fills `d`, a device fresh from its default constructor.
void from_peer(Device& d, std::string_view server_id, const PeerEntry& entry, const tailscale::Status* status) {
  const tailscale::PeerStatus& peer = *entry.peer;
  // The id comes from the peer itself, since there is no node. A user id of 0 is left unset, and
  // the peer's primary routes stand in as approved routes.
  d.node_id = engine::listed_peer_id(peer);
  d.key = device_key(server_id, d.node_id);
  d.server_id = std::string(server_id);
  d.given_name = peer.short_name();
  d.name = d.given_name;
  d.hostname = peer.host_name;
  d.dns_name = peer.fqdn();
  d.ipv4 = owned(peer_ipv4(peer));
  d.ipv6 = owned(peer_ipv6(peer));
  d.os = peer.os;
  d.user = local_login(status, peer.user_id);
  if (peer.user_id != 0) d.user_id = peer.user_id;
  d.tags = peer.tags.value_or(std::vector<std::string>{});
  d.online = entry.is_self || peer.online;
  if (!d.online) d.last_seen = util::parse_time(peer.last_seen);
  d.created = util::parse_time(peer.created);
  d.expiry = time_of(peer.key_expiry);
  d.expired = peer.expired;
  d.is_self = entry.is_self;
  d.in_local_netmap = true;
  d.cur_addr = non_empty(peer.cur_addr);
  d.relay = non_empty(peer.relay);
  d.exit_node_option = peer.exit_node_option;
  d.is_exit_node = peer.exit_node;
  d.approved_routes = peer.primary_routes.value_or(std::vector<std::string>{});
  d.rx_bytes = peer.rx_bytes;
  d.tx_bytes = peer.tx_bytes;
  d.source = DeviceSource::Local;
}

// A non-blank alias replaces the display name. Open ports from the probe cache are appended, which
// is correct only because `d` starts out empty.
void lay_over(Device& d, const DeviceMeta* meta, const ProbeCache& probe_cache) {
  if (meta) d.meta = *meta;
  if (d.meta.alias && !util::is_blank(*d.meta.alias)) d.name = *d.meta.alias;
  if (auto it = probe_cache.find(d.key); it != probe_cache.end()) {
    for (const PortStatus& p : it->second.ports) {
      if (p.open) d.open_ports.push_back(p);
    }
    d.probed_at = it->second.probed_at;
  }
}

// A device to be built: a node with its peer (if any), or a peer alone,
// with its stored metadata and the lower-cased name it sorts by. Devices are
// ordered on these small records and then built once, in their places.
struct Planned {
  const headscale::Node* node = nullptr;
  const PeerEntry* entry = nullptr;
  const DeviceMeta* meta = nullptr;
  std::string sort_key;
  std::size_t place = 0; // position among the server's sorted devices
};

Planned plan(std::string key, std::string given_name, const headscale::Node* node, const PeerEntry* entry,
             const DeviceMetaMap& metas) {
  Planned p{node, entry, nullptr, {}, 0};
  if (auto it = metas.find(key); it != metas.end()) p.meta = &it->second;
  const bool aliased = p.meta && p.meta->alias && !util::is_blank(*p.meta->alias);
  // Sorting uses the alias when it is non-blank, so renamed devices sort under their new name.
  p.sort_key = util::to_lower(aliased ? *p.meta->alias : given_name);
  return p;
}

} // namespace

// Planned records point into `entries`, which is fully built before any pointer is taken and not
// grown afterwards. They also point into the caller's nodes, status and metadata, which must
// outlive the plan.
struct MergePlan::Impl {
  std::string server_id;
  const tailscale::Status* status = nullptr;
  std::vector<PeerEntry> entries; // the planned devices point into it
  std::vector<Planned> planned;   // in input order, each with its sorted place
};

MergePlan::MergePlan(std::string_view server_id, const std::vector<headscale::Node>& nodes,
                     const tailscale::Status* status, const DeviceMetaMap& metas)
    : impl_(std::make_unique<Impl>()) {
  impl_->server_id = std::string(server_id);
  impl_->status = status;
  std::vector<PeerEntry>& entries = impl_->entries;
  // Without a status there are no entries, and every device comes from a node; the self entry goes
  // first, at index 0.
  if (status != nullptr) {
    entries.reserve(status->peer.size() + 1);
    auto add = [&](const tailscale::PeerStatus& p, bool is_self) {
      entries.push_back(PeerEntry{&p, is_self, engine::numeric_peer_id(p), peer_ipv4(p)});
    };
    if (status->self) add(*status->self, true);
    for (const auto& [_, peer] : status->peer) add(peer, false);
  }
  const PeerIndex index(entries);

  // Nodes in the server's order, then the peers no node matched, in list
  // order: the stable sort keeps this order among equal names.
  std::vector<Planned>& planned = impl_->planned;
  planned.reserve(nodes.size() + entries.size());
  for (const headscale::Node& node : nodes) {
    PeerEntry* entry = nullptr;
    if (const std::size_t i = index.find(node); i != kNone) {
      entry = &entries[i];
      entry->matched = true;
    }
    planned.push_back(plan(device_key(server_id, node.id), node.given_name.empty() ? node.name : node.given_name,
                           &node, entry, metas));
  }
  for (const PeerEntry& entry : entries) {
    if (entry.matched) continue;
    // This computer while it is in no tailnet: a node of the server may
    // still stand for it, but it is not a device of its own.
    if (entry.is_self && !engine::names_a_node(*entry.peer)) continue;
    // An unmatched peer gets its key from its own listed id.
    planned.push_back(plan(device_key(server_id, engine::listed_peer_id(*entry.peer)), entry.peer->short_name(),
                           nullptr, &entry, metas));
  }
  // Indices are sorted, not records. For nodes "b" and "A" followed by the peer "a", the keys are
  // b, a, a, so "A" gets place 0, the peer place 1 and "b" place 2.
  std::vector<std::size_t> order(planned.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return planned[a].sort_key < planned[b].sort_key; });
  for (std::size_t place = 0; place < order.size(); ++place) planned[order[place]].place = place;
}

MergePlan::~MergePlan() = default;
MergePlan::MergePlan(MergePlan&&) noexcept = default;
MergePlan& MergePlan::operator=(MergePlan&&) noexcept = default;

// Devices build writes: each node, plus each peer that no node matched and that is not a skipped
// self entry.
std::size_t MergePlan::size() const { return impl_->planned.size(); }

// Built in input order (the nodes and peers are read front to back), each
// straight into its sorted place, over what was there.
void MergePlan::build(std::span<Device> out, Time now, const ProbeCache& probe_cache,
                      const KnownOsMap& known_os) const {
  for (const Planned& p : impl_->planned) {
    Device& d = out[p.place];
    // Reset before filling so nothing from the slot's earlier content survives. `out` must hold at
    // least size() devices, and every place from 0 to size()-1 is written exactly once.
    d = Device{};
    if (p.node) {
      from_node(d, now, impl_->server_id, *p.node, p.entry, impl_->status, known_os);
    } else {
      from_peer(d, impl_->server_id, *p.entry, impl_->status);
    }
    lay_over(d, p.meta, probe_cache);
  }
}

// The new devices are appended after the existing ones and sorted only among themselves.
void merge_devices_into(std::vector<Device>& out, Time now, std::string_view server_id,
                        const std::vector<headscale::Node>& nodes, const tailscale::Status* status,
                        const DeviceMetaMap& metas, const ProbeCache& probe_cache, const KnownOsMap& known_os) {
  const MergePlan plan(server_id, nodes, status, metas);
  const std::size_t base = out.size();
  out.resize(base + plan.size());
  plan.build(std::span<Device>(out).subspan(base), now, probe_cache, known_os);
}

// Takes the time from the caller, so expiry is judged against that moment; merge_devices uses the
// current time.
std::vector<Device> merge_devices_at(Time now, std::string_view server_id,
                                     const std::vector<headscale::Node>& nodes,
                                     const tailscale::Status* status, const DeviceMetaMap& metas,
                                     const ProbeCache& probe_cache, const KnownOsMap& known_os) {
  std::vector<Device> devices;
  merge_devices_into(devices, now, server_id, nodes, status, metas, probe_cache, known_os);
  return devices;
}

std::vector<Device> merge_devices(std::string_view server_id, const std::vector<headscale::Node>& nodes,
                                  const tailscale::Status* status, const DeviceMetaMap& metas,
                                  const ProbeCache& probe_cache, const KnownOsMap& known_os) {
  return merge_devices_at(util::now(), server_id, nodes, status, metas, probe_cache, known_os);
}

} // namespace tdw
