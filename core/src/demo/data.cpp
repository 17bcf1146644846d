/*
 * Builds demo mode's devices and snapshot from a fixed table of D rows. build_device turns one row
 * into a Device, deriving addresses, times and traffic from the node number and the current time,
 * and lets stored metadata override the row's defaults. snapshot builds every row, sorts the
 * devices by display name, counts them per server and adds a simulated local client. device_meta
 * answers the defaults for one key by rebuilding the table and searching it.
 */
#include "demo/data.h"

#include <algorithm>
#include <cstdio>

#include "demo/names.h"
#include "probe.h"
#include "utf8.h"
#include "util.h"

namespace tdw::demo {
namespace {

constexpr const char* kEmpfangNotes =
    "Empfangs-PC, Praxissoftware läuft als Dienst. Wartung nur nach 18 Uhr.";

// Any server other than the customer one gets the lab domain.
std::string_view domain_of(std::string_view server) {
  return server == kCustomerServerId ? kCustomerDomain : kLabDomain;
}

// These are the row's defaults: notify mirrors favorite, and only the host praxis-empfang gets
// notes.
DeviceMeta demo_meta(const D& d) {
  DeviceMeta meta;
  meta.alias = d.alias;
  meta.group = d.group;
  if (d.host == "praxis-empfang") meta.notes = kEmpfangNotes;
  meta.favorite = d.favorite;
  meta.notify = d.favorite;
  return meta;
}

Device build_device(const D& d, const std::map<std::string, DeviceMeta>& device_meta, Time now) {
  Device dev;
  dev.key = device_key(d.server, d.node);
  const auto stored = device_meta.find(dev.key);
  // A stored entry replaces the defaults whole, so a stored entry without an alias shows the host
  // name even when the row has an alias.
  dev.meta = stored != device_meta.end() ? stored->second : demo_meta(d);
  dev.name = dev.meta.alias && !util::is_blank(*dev.meta.alias) ? *dev.meta.alias : d.host;
  dev.server_id = d.server;
  dev.node_id = d.node;
  dev.given_name = d.host;
  dev.hostname = d.host;
  dev.dns_name = d.host + "." + std::string(domain_of(d.server));
  const bool customer = d.server == kCustomerServerId;
  dev.ipv4 = (customer ? "100.64.0." : "100.65.0.") + std::to_string(d.node);
  // The buffer has room for the 16 hex digits of any 64-bit node plus the terminator. Node 17
  // prints as "11", giving fd7a:115c:a1e0::11.
  char group[17];
  std::snprintf(group, sizeof group, "%llx", static_cast<unsigned long long>(d.node));
  dev.ipv6 = std::string("fd7a:115c:a1e0::") + group;
  dev.os = d.os;
  dev.user = d.user;
  dev.tags = d.tags;
  // The own device counts as online whatever its row says. Only offline devices get a last-seen
  // time, and only online ones get the current address, traffic and probe time below.
  dev.online = d.online || d.is_self;
  if (!dev.online) dev.last_seen = now - static_cast<Time>(d.seen_ago);
  // Higher node numbers get earlier creation times. Node 3 is created at now − 3,456,000 − 3 ×
  // 777,600 = now − 5,788,800.
  dev.created = now - 3'456'000 - static_cast<Time>(d.node) * 777'600;
  if (d.expired) dev.expiry = now - 172'800;
  dev.expired = d.expired;
  dev.is_self = d.is_self;
  dev.in_local_netmap = customer;
  if (dev.online) dev.cur_addr = d.current_address;
  dev.relay = d.relay;
  dev.exit_node_option = std::find(d.routes.begin(), d.routes.end(), "0.0.0.0/0") != d.routes.end();
  dev.approved_routes = d.routes;
  dev.available_routes = d.routes;
  // Traffic grows with the node number. Online node 3 shows 22,020,096 bytes received and
  // 3,145,728 sent.
  dev.rx_bytes = dev.online ? d.node * 7'340'032 : 0;
  dev.tx_bytes = dev.online ? d.node * 1'048'576 : 0;
  // Tagged rows read as registered with a key, and untagged ones as registered from the CLI.
  dev.register_method = d.tags.empty() ? "CLI" : "Auth-Key";
  dev.source = customer ? DeviceSource::Both : DeviceSource::Api;
  for (const OpenPort& p : d.ports)
    dev.open_ports.push_back(PortStatus{p.port, probe::service_name(p.port), true, p.latency_ms});
  if (dev.online) dev.probed_at = now - 20;
  return dev;
}

ServerState server_state(std::string_view id, std::string_view name, bool local,
                         const std::vector<ServerProfile>& servers,
                         const std::vector<Device>& devices) {
  ServerState state;
  state.server_id = id;
  state.name = name;
  const auto profile = std::find_if(servers.begin(), servers.end(),
                                    [&](const ServerProfile& s) { return s.id == id; });
  // Without a profile of that id, the URL keeps its default.
  if (profile != servers.end()) state.url = profile->url;
  state.is_local_tailnet = local;
  state.api_configured = true;
  state.api_ok = true;
  state.version = std::string(kHeadscaleVersion);
  // Counts come from the built devices, so the own device, forced online, counts as online.
  for (const Device& d : devices) {
    if (d.server_id != id) continue;
    ++state.device_count;
    if (d.online) ++state.online_count;
  }
  return state;
}

} // namespace

std::vector<D> devices() {
  using S = std::vector<std::string>;
  using P = std::vector<OpenPort>;
  const std::string kunden(kCustomerServerId);
  const std::string labor(kLabServerId);
  const std::string tagged = "tagged-devices";
  // Rows are aggregate-initialised by position in D's field order: alias, group, current_address,
  // server, host, os, user, tags, ports, relay, routes, node, seen_ago, online, favorite, expired,
  // is_self. Reordering D's fields therefore changes the meaning of every row.
  return {
      {"Praxis am Park · Empfang", "Praxis am Park", "203.0.113.24:41641", kunden,
       "praxis-empfang", "windows", "praxis-am-park", {}, P{{3389, 12}, {5900, 14}}, "fra", {},
       3, 0, true, true, false, false},
      {"Praxis am Park · Labor", "Praxis am Park", {}, kunden, "praxis-labor", "windows",
       "praxis-am-park", {}, P{{3389, 31}}, "fra", {}, 4, 0, true, false, false, false},
      {"Kanzlei am Markt · NAS", "Kanzlei am Markt", "198.51.100.7:41641", kunden, "kanzlei-nas",
       "linux", "kanzlei-am-markt", {}, P{{22, 9}, {443, 11}}, "fra", {}, 6, 0, true, true,
       false, false},
      {{}, "Kanzlei am Markt", "198.51.100.7:52011", kunden, "kanzlei-mac-mini", "macOS",
       "kanzlei-am-markt", {}, P{{22, 10}, {5900, 12}}, "fra", {}, 7, 0, true, false, false,
       false},
      {"Kasse 1 · Café Rösterei", "Café Rösterei", {}, kunden, "kasse-01", "linux", tagged,
       S{"tag:kasse"}, P{{22, 18}, {5900, 21}}, "fra", {}, 11, 0, true, true, false, false},
      {"Kasse 2 · Café Rösterei", "Café Rösterei", {}, kunden, "kasse-02", "linux", tagged,
       S{"tag:kasse"}, P{{22, 17}, {5900, 19}}, "fra", {}, 12, 0, true, false, false, false},
      {"Kasse 3 · Café Rösterei", "Café Rösterei", {}, kunden, "kasse-03", "linux", tagged,
       S{"tag:kasse"}, P{{22, 22}, {5900, 25}}, "fra", {}, 13, 0, true, false, false, false},
      {{}, "Café Rösterei", {}, kunden, "kasse-04", "linux", tagged, S{"tag:kasse"}, {}, "fra",
       {}, 14, 11400, false, false, false, false},
      {"Heizungssteuerung", "Autohaus am Ring", {}, kunden, "pi-heizung", "linux", tagged,
       S{"tag:iot"}, P{{22, 41}, {8080, 44}}, "ams", {}, 16, 0, true, false, false, false},
      {"Router Filiale Nord", "Autohaus am Ring", "203.0.113.80:41641", kunden,
       "router-filiale-nord", "linux", tagged, S{"tag:router"}, P{{22, 8}, {443, 9}}, "fra",
       S{"192.168.10.0/24", "0.0.0.0/0"}, 17, 0, true, false, false, false},
      {{}, {}, "192.0.2.15:41641", kunden, "backup-server", "linux", tagged, S{"tag:server"},
       P{{22, 6}, {9090, 7}}, "fra", {}, 18, 0, true, false, false, false},
      {{}, "Autohaus am Ring", {}, kunden, "werkstatt-pc", "windows", "autohaus-am-ring", {}, {},
       "fra", {}, 19, 190800, false, false, false, false},
      {{}, "Autohaus am Ring", {}, kunden, "lager-laptop", "windows", "autohaus-am-ring", {}, {},
       "fra", {}, 20, 1987200, false, false, true, false},
      {{}, {}, {}, kunden, "iphone-technik", "iOS", "technik", {}, {}, "fra", {}, 2, 0, true,
       false, false, false},
      {{}, {}, {}, kunden, "macbook-technik", "macOS", "technik", {}, {}, "fra", {}, 1, 0, true,
       false, false, true},
      {{}, {}, {}, labor, "lab-proxmox", "linux", tagged, S{"tag:lab"}, P{{22, 15}, {443, 16}},
       "fra", {}, 31, 0, true, false, false, false},
      {{}, {}, {}, labor, "lab-ubuntu-desktop", "linux", tagged, S{"tag:lab"},
       P{{22, 17}, {5900, 18}}, "fra", {}, 32, 0, true, false, false, false},
      {{}, {}, {}, labor, "lab-win11-test", "windows", tagged, S{"tag:lab"}, {}, "fra", {}, 33,
       21600, false, false, false, false},
  };
}

std::optional<DeviceMeta> device_meta(std::string_view key) {
  // The table is rebuilt on every call and searched in order, and the first row whose server and
  // node give the key wins.
  for (const D& d : devices()) {
    if (device_key(d.server, d.node) == key) return demo_meta(d);
  }
  return std::nullopt;
}

Snapshot snapshot(const std::vector<ServerProfile>& servers,
                  const std::map<std::string, DeviceMeta>& device_meta) {
  // One time serves all devices, so their relative times agree with each other and with
  // updated_at.
  const Time now = util::now();
  Snapshot snap;
  for (const D& d : devices()) snap.devices.push_back(build_device(d, device_meta, now));

  // Each display name is lower-cased once and paired with its device, and stable_sort keeps table
  // order among equal names.
  std::vector<std::pair<std::string, Device>> keyed;
  keyed.reserve(snap.devices.size());
  for (Device& d : snap.devices) keyed.emplace_back(util::to_lower(d.name), std::move(d));
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  snap.devices.clear();
  for (auto& [sort_key, d] : keyed) snap.devices.push_back(std::move(d));

  // Server states are built after sorting, from the built devices, so their counts match what the
  // snapshot shows.
  snap.servers.push_back(
      server_state(kCustomerServerId, kCustomerServerName, true, servers, snap.devices));
  snap.servers.push_back(server_state(kLabServerId, kLabServerName, false, servers, snap.devices));

  LocalState& local = snap.local;
  local.available = true;
  local.cli_path = "/usr/bin/tailscale"; // where the Linux packages install it
  local.backend_state = "Running";
  local.tailnet = std::string(kCustomerServerName);
  local.control_url = std::string(kCustomerUrl);
  local.magic_dns_suffix = std::string(kCustomerDomain);
  local.self_name = "macbook-technik";
  local.self_ip = "100.64.0.1";
  local.version = "1.102.3";
  snap.updated_at = now;
  return snap;
}

} // namespace tdw::demo
