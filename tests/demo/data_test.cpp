/*
 * Tests the demo data module: the fixed device table from devices(), and snapshot(), which builds
 * a Snapshot from server profiles and a map of stored metadata keyed by "server/node". The
 * fixture's take() reads the clock before and after each snapshot, so tests can bound every time
 * the demo data computes backwards from the moment of the call. by_host() looks devices up by
 * given_name and throws when one is absent, so a missing device fails the test instead of
 * dereferencing end(). The tests check sort order, per-server states, local client state,
 * per-device fields and how stored metadata overrides the demo metadata.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "demo/data.h"
#include "demo/hooks.h"
#include "util.h"

namespace tdw::demo {
namespace {

class DemoSnapshot : public ::testing::Test {
 protected:
  // Brackets the snapshot's clock reading.
  Snapshot take(const std::vector<ServerProfile>& servers,
                const std::map<std::string, DeviceMeta>& meta = {}) {
    before_ = util::now();
    Snapshot snap = snapshot(servers, meta);
    after_ = util::now();
    return snap;
  }
  // Searches given_name (the host name), not the display name, because display names change with
  // aliases and demo metadata.
  const Device& by_host(const Snapshot& snap, std::string_view host) {
    const auto it = std::find_if(snap.devices.begin(), snap.devices.end(),
                                 [&](const Device& d) { return d.given_name == host; });
    if (it == snap.devices.end()) throw std::runtime_error("missing " + std::string(host));
    return *it;
  }
  // Lower and upper bounds for snap.updated_at and for any device time derived from it; both stay
  // 0 until take() runs.
  Time before_ = 0;
  Time after_ = 0;
};

TEST_F(DemoSnapshot, TableShape) {
  const std::vector<D> table = devices();
  // The key set below must also have 18 entries, so no server/node pair repeats; this pair is the
  // form of Device::key, for example "kunden/3".
  ASSERT_EQ(table.size(), 18u);
  std::set<std::string> keys;
  for (const D& d : table) keys.insert(d.server + "/" + std::to_string(d.node));
  EXPECT_EQ(keys.size(), 18u);
  // 15 of 18 are on "kunden", leaving 3 for "labor", which matches the device counts in
  // ServerStatesAndLocalClient.
  EXPECT_EQ(std::count_if(table.begin(), table.end(), [](const D& d) { return d.server == "kunden"; }),
            15);
  EXPECT_EQ(table.front().host, "praxis-empfang");
  EXPECT_EQ(table.back().host, "lab-win11-test");
}

TEST_F(DemoSnapshot, SortedByLowerCasedNameAcrossServers) {
  const Snapshot snap = take(config().servers);
  ASSERT_EQ(snap.devices.size(), 18u);
  // Case-insensitive order puts "backup-server" first even though other names start with capitals
  // such as "Kanzlei".
  EXPECT_EQ(snap.devices.front().name, "backup-server");
  EXPECT_EQ(snap.devices.back().name, "werkstatt-pc");
  std::vector<std::string> names;
  for (const Device& d : snap.devices) names.push_back(d.name);
  const auto nas = std::find(names.begin(), names.end(), "Kanzlei am Markt · NAS");
  const auto mini = std::find(names.begin(), names.end(), "kanzlei-mac-mini");
  // Lowercased, "kanzlei am markt · nas" and "kanzlei-mac-mini" agree up to the eighth character,
  // where a space (0x20) sorts before '-' (0x2D), so the NAS comes first.
  EXPECT_LT(nas, mini);
  // Not grouped by server: laboratory devices sit among the customer's.
  const auto lab = std::find(names.begin(), names.end(), "lab-proxmox");
  const auto lager = std::find(names.begin(), names.end(), "lager-laptop");
  // "lab-proxmox" (labor) sorts before "lager-laptop" (kunden) because 'b' < 'g' at the third
  // character.
  EXPECT_LT(lab, lager);
  EXPECT_GE(snap.updated_at, before_);
  EXPECT_LE(snap.updated_at, after_);
}

TEST_F(DemoSnapshot, ServerStatesAndLocalClient) {
  std::vector<ServerProfile> servers = config().servers;
  Snapshot snap = take(servers);
  ASSERT_EQ(snap.servers.size(), 2u);
  const ServerState& kunden = snap.servers[0];
  EXPECT_EQ(kunden.server_id, "kunden");
  EXPECT_EQ(kunden.name, "Kunden-Netz");
  EXPECT_EQ(kunden.url, servers[0].url);
  // Only the customer server is the local client's tailnet; the laboratory server below is not.
  EXPECT_TRUE(kunden.is_local_tailnet);
  EXPECT_EQ(kunden.device_count, 15u);
  // 12 of 15 customer devices are online and 2 of 3 laboratory devices, so three plus one devices
  // are offline.
  EXPECT_EQ(kunden.online_count, 12u);
  const ServerState& labor = snap.servers[1];
  EXPECT_EQ(labor.server_id, "labor");
  EXPECT_FALSE(labor.is_local_tailnet);
  EXPECT_EQ(labor.device_count, 3u);
  EXPECT_EQ(labor.online_count, 2u);
  for (const ServerState& s : snap.servers) {
    EXPECT_TRUE(s.api_configured && s.api_ok);
    EXPECT_EQ(s.version, "v0.29.3");
    EXPECT_EQ(s.headplane_url, std::nullopt);
    EXPECT_EQ(s.api_error, std::nullopt);
  }

  const LocalState& local = snap.local;
  EXPECT_TRUE(local.available);
  EXPECT_EQ(local.backend_state, "Running");
  EXPECT_EQ(local.tailnet, "Kunden-Netz");
  EXPECT_EQ(local.control_url, servers[0].url);
  EXPECT_EQ(local.self_name, "macbook-technik");
  EXPECT_EQ(local.self_ip, "100.64.0.1");
  EXPECT_EQ(local.version, "1.102.3");
  EXPECT_EQ(local.error, std::nullopt);
  // The customer devices' DNS names use the local client's MagicDNS suffix.
  EXPECT_EQ(by_host(snap, "kasse-01").dns_name, "kasse-01." + *local.magic_dns_suffix);

  // Renamed profiles keep the fixed names; a missing profile leaves the URL empty.
  servers[0].name = "Umbenannt";
  // The URL, unlike the name, is taken from the profile at the same position.
  servers[0].url = "https://other.example.org";
  // With the laboratory profile removed, snapshot() still reports two servers.
  servers.pop_back();
  snap = take(servers);
  ASSERT_EQ(snap.servers.size(), 2u);
  EXPECT_EQ(snap.servers[0].name, "Kunden-Netz");
  EXPECT_EQ(snap.servers[0].url, "https://other.example.org");
  EXPECT_EQ(snap.servers[1].url, "");
  // The local client's control URL stays at the configured URL rather than following the changed
  // profile.
  EXPECT_EQ(snap.local.control_url, config().servers[0].url);
}

TEST_F(DemoSnapshot, OnlineOfflineExpiredSelf) {
  const Snapshot snap = take(config().servers);

  const Device& kasse04 = by_host(snap, "kasse-04");
  EXPECT_FALSE(kasse04.online);
  ASSERT_TRUE(kasse04.last_seen);
  // Last seen is placed 11400 seconds before the snapshot, so it must lie within the same window
  // shifted back by that amount.
  EXPECT_GE(*kasse04.last_seen, before_ - 11400);
  EXPECT_LE(*kasse04.last_seen, after_ - 11400);
  // An offline device carries no probe time, no current address, no traffic and no open ports.
  EXPECT_EQ(kasse04.probed_at, std::nullopt);
  EXPECT_EQ(kasse04.cur_addr, std::nullopt);
  EXPECT_EQ(kasse04.rx_bytes, 0u);
  EXPECT_EQ(kasse04.tx_bytes, 0u);
  EXPECT_TRUE(kasse04.open_ports.empty());

  const Device& lager = by_host(snap, "lager-laptop");
  EXPECT_FALSE(lager.online);
  EXPECT_TRUE(lager.expired);
  ASSERT_TRUE(lager.expiry);
  // The key expired 172800 seconds (two days) before the snapshot.
  EXPECT_GE(*lager.expiry, before_ - 172800);
  EXPECT_LE(*lager.expiry, after_ - 172800);

  const Device& mac = by_host(snap, "macbook-technik");
  EXPECT_TRUE(mac.is_self);
  EXPECT_TRUE(mac.online);
  EXPECT_EQ(mac.ipv4, "100.64.0.1");
  // The local client's own device is online and has no last_seen value.
  EXPECT_EQ(mac.last_seen, std::nullopt);

  const Device& empfang = by_host(snap, "praxis-empfang");
  EXPECT_EQ(empfang.key, "kunden/3");
  EXPECT_EQ(empfang.name, "Praxis am Park · Empfang");
  EXPECT_EQ(empfang.cur_addr, "203.0.113.24:41641");
  ASSERT_TRUE(empfang.probed_at && empfang.created);
  // The probe time lies 20 seconds before the snapshot.
  EXPECT_GE(*empfang.probed_at, before_ - 20);
  EXPECT_LE(*empfang.probed_at, after_ - 20);
  // Creation is counted back 3456000 seconds plus three steps of 777600; the same factor of 3
  // scales the rx and tx byte counts below.
  EXPECT_GE(*empfang.created, before_ - 3456000 - 3 * 777600);
  EXPECT_LE(*empfang.created, after_ - 3456000 - 3 * 777600);
  EXPECT_EQ(empfang.rx_bytes, 3u * 7340032u);
  EXPECT_EQ(empfang.tx_bytes, 3u * 1048576u);
  EXPECT_EQ(empfang.register_method, "CLI");
  EXPECT_EQ(empfang.open_ports, (std::vector<PortStatus>{{3389, "RDP", true, 12},
                                                         {5900, "VNC", true, 14}}));
  // Favorite, notify, notes and group all come from the demo metadata, since no stored metadata is
  // passed here.
  EXPECT_TRUE(empfang.meta.favorite && empfang.meta.notify);
  EXPECT_EQ(empfang.meta.notes,
            "Empfangs-PC, Praxissoftware läuft als Dienst. Wartung nur nach 18 Uhr.");
  EXPECT_EQ(empfang.meta.group, "Praxis am Park");

  // A device without an outside endpoint has no current address even online.
  EXPECT_EQ(by_host(snap, "praxis-labor").cur_addr, std::nullopt);
  for (const Device& d : snap.devices) {
    // Only praxis-empfang has notes in the demo metadata.
    if (d.given_name != "praxis-empfang") {
      EXPECT_EQ(d.meta.notes, "") << d.given_name;
    }
    // Every device has some relay value; ssh_user and default_action are left unset for all of
    // them.
    EXPECT_TRUE(d.relay.has_value());
    EXPECT_EQ(d.user_id, std::nullopt);
    EXPECT_FALSE(d.is_exit_node);
    EXPECT_EQ(d.meta.ssh_user, std::nullopt);
    EXPECT_EQ(d.meta.default_action, std::nullopt);
  }
}

TEST_F(DemoSnapshot, RoutesAddressesAndServices) {
  const Snapshot snap = take(config().servers);
  const Device& router = by_host(snap, "router-filiale-nord");
  const std::vector<std::string> routes{"192.168.10.0/24", "0.0.0.0/0"};
  EXPECT_TRUE(router.exit_node_option);
  // The router advertises a subnet and the default route, and both are approved.
  EXPECT_EQ(router.approved_routes, routes);
  EXPECT_EQ(router.available_routes, routes);
  EXPECT_EQ(router.register_method, "Auth-Key");
  EXPECT_FALSE(by_host(snap, "backup-server").exit_node_option);

  const Device& proxmox = by_host(snap, "lab-proxmox");
  EXPECT_EQ(proxmox.key, "labor/31");
  EXPECT_EQ(proxmox.ipv4, "100.65.0.31");
  EXPECT_EQ(proxmox.ipv6, "fd7a:115c:a1e0::1f");
  // Laboratory devices come only from the API and are missing from the local netmap, since the
  // local client belongs to the customer tailnet.
  EXPECT_EQ(proxmox.source, DeviceSource::Api);
  EXPECT_FALSE(proxmox.in_local_netmap);
  const Device& kasse = by_host(snap, "kasse-01");
  // Customer devices appear both in the API and in the local netmap.
  EXPECT_EQ(kasse.source, DeviceSource::Both);
  EXPECT_TRUE(kasse.in_local_netmap);
  EXPECT_EQ(kasse.tags, std::vector<std::string>{"tag:kasse"});
  EXPECT_EQ(kasse.user, "tagged-devices");

  // Index 1 is the second entry of each device's port list; the order of that list is fixed by the
  // demo data.
  EXPECT_EQ(by_host(snap, "pi-heizung").open_ports[1], (PortStatus{8080, "HTTP", true, 44}));
  EXPECT_EQ(by_host(snap, "pi-heizung").relay, "ams");
  EXPECT_EQ(by_host(snap, "backup-server").open_ports[1], (PortStatus{9090, "Cockpit", true, 7}));
  EXPECT_EQ(by_host(snap, "kanzlei-nas").open_ports[1], (PortStatus{443, "HTTPS", true, 11}));
  EXPECT_EQ(by_host(snap, "kanzlei-nas").open_ports[0], (PortStatus{22, "SSH", true, 9}));
}

TEST_F(DemoSnapshot, StoredMetadataReplacesDemoMetadataWhole) {
  DeviceMeta stored;
  stored.notes = "eigene Notiz";
  stored.favorite = false;
  DeviceMeta blank_alias;
  blank_alias.alias = "   ";
  DeviceMeta renamed;
  renamed.alias = "Zentrale";
  // "kunden/999" names no device; it must be ignored and must not add one, as the size check below
  // confirms.
  const Snapshot snap = take(config().servers, {{"kunden/11", stored},
                                                {"kunden/12", blank_alias},
                                                {"labor/31", renamed},
                                                {"kunden/999", renamed}});
  const Device& kasse1 = by_host(snap, "kasse-01");
  EXPECT_EQ(kasse1.name, "kasse-01");
  // The stored entry replaces the demo metadata as a whole, not field by field, so the demo group
  // is dropped and kasse-01 keeps its host name.
  EXPECT_EQ(kasse1.meta, stored);
  EXPECT_EQ(kasse1.meta.group, std::nullopt);
  // An alias of only spaces counts as none, so the host name stays the display name.
  EXPECT_EQ(by_host(snap, "kasse-02").name, "kasse-02");
  EXPECT_EQ(by_host(snap, "lab-proxmox").name, "Zentrale");
  EXPECT_EQ(snap.devices.size(), 18u);
  // The new names take part in the sort.
  EXPECT_EQ(snap.devices.back().name, "Zentrale");
}

} // namespace
} // namespace tdw::demo
