/*
 * Tests how a Headscale server's node list and the local Tailscale client's status are combined
 * into one sorted list of Device records, with saved metadata, probe results and last known
 * operating systems laid over them. Small helpers build nodes and peers with only the fields each
 * case needs, and merge() pins the clock to kNow. The cases cover how nodes are matched to peers,
 * which source each field comes from, and keys for peers without a numeric id. They also cover
 * label mapping, sort order, the logged-out self peer, and that merging into a shared list or
 * through a MergePlan gives the same devices as a merge of their own.
 */
#include <gtest/gtest.h>

#include "engine/merge.h"
#include "engine/peer_id.h"
#include "util.h"

namespace tdw {
namespace {

// A fixed clock passed to every merge, so expiry checks do not depend on the real time.
constexpr Time kNow = 1'800'000'000;

// Leaves online, last_seen, expiry, user and routes at their defaults; each test sets only what it
// checks.
headscale::Node node(std::uint64_t id, std::string name, std::vector<std::string> ips = {},
                     std::string node_key = "") {
  headscale::Node n;
  n.id = id;
  n.name = std::move(name);
  n.ip_addresses = std::move(ips);
  n.node_key = std::move(node_key);
  return n;
}

// The DNS name gets a trailing dot, which merged devices show without. The OS is always "linux".
tailscale::PeerStatus peer(std::string id, std::uint64_t node_id, std::string host,
                           std::vector<std::string> ips = {}, std::string key = "") {
  tailscale::PeerStatus p;
  p.id = std::move(id);
  p.node_id = node_id;
  p.host_name = host;
  p.dns_name = host + ".tail.example.";
  p.tailscale_ips = std::move(ips);
  p.public_key = std::move(key);
  p.os = "linux";
  return p;
}

// The backend state is always "Running". Peers are stored under keys "peer0", "peer1" and so on,
// in order, so the map key is never the peer's own id.
tailscale::Status status_with(std::optional<tailscale::PeerStatus> self, std::vector<tailscale::PeerStatus> peers) {
  tailscale::Status s;
  s.backend_state = "Running";
  s.self = std::move(self);
  int i = 0;
  for (auto& p : peers) s.peer["peer" + std::to_string(i++)] = std::move(p);
  return s;
}

// Calls merge_devices_at at kNow, with no metadata and no probes by default. The last-known OS map
// is left out.
std::vector<Device> merge(std::string_view server, const std::vector<headscale::Node>& nodes,
                          const tailscale::Status* status, const DeviceMetaMap& metas = {},
                          const ProbeCache& probes = {}) {
  return merge_devices_at(kNow, server, nodes, status, metas, probes);
}

// Throws instead of returning a dangling reference, so a missing key fails the test cleanly.
const Device& by_key(const std::vector<Device>& devices, const std::string& key) {
  for (const auto& d : devices) {
    if (d.key == key) return d;
  }
  throw std::runtime_error("no device " + key);
}

// A null status means there are no peers, so only server fields are filled. The addresses are
// split by family into ipv4 and ipv6.
TEST(Merge, WithoutStatusEveryNodeIsAnApiDevice) {
  auto n = node(5, "box", {"100.64.0.5", "fd7a::5"});
  n.online = false;
  n.last_seen = "2026-01-01T00:00:00Z";
  const auto devices = merge("srv", {n}, nullptr);
  ASSERT_EQ(devices.size(), 1u);
  const Device& d = devices[0];
  EXPECT_EQ(d.key, "srv/5");
  EXPECT_EQ(d.source, DeviceSource::Api);
  EXPECT_FALSE(d.in_local_netmap);
  EXPECT_EQ(d.dns_name, "");
  EXPECT_EQ(d.os, "");
  EXPECT_EQ(d.rx_bytes, 0u);
  EXPECT_EQ(d.ipv4, "100.64.0.5");
  EXPECT_EQ(d.ipv6, "fd7a::5");
  // The node is offline, so its last_seen is kept, parsed from RFC 3339 text.
  EXPECT_EQ(d.last_seen, util::parse_time("2026-01-01T00:00:00Z"));
}

TEST(Merge, MatchesByNodeKeyOrByIdAndFirstIpv4) {
  // Node 1 matches its peer by key although the ids differ; node 2 by id and
  // IPv4 with no key; node 3 has the id of a peer but another IPv4; node 4
  // and its peer have no IPv4 at all and match by id.
  auto status = status_with(std::nullopt, {
                                              peer("a", 901, "one", {"100.64.0.1"}, "nodekey:1"),
                                              peer("b", 2, "two", {"100.64.0.2"}),
                                              peer("c", 3, "three", {"100.64.0.33"}),
                                              peer("d", 4, "four", {"fd7a::4"}),
                                          });
  // Node 3 shares id 3 with peer c, but their IPv4s differ (.3 against .33), so the id alone does
  // not match.
  const auto devices = merge("srv", {node(1, "one", {"100.64.0.1"}, "nodekey:1"), node(2, "two", {"100.64.0.2"}),
                                     node(3, "three", {"100.64.0.3"}), node(4, "four")},
                             &status);
  EXPECT_EQ(by_key(devices, "srv/1").source, DeviceSource::Both);
  EXPECT_EQ(by_key(devices, "srv/2").source, DeviceSource::Both);
  EXPECT_EQ(by_key(devices, "srv/3").source, DeviceSource::Api);
  EXPECT_EQ(by_key(devices, "srv/4").source, DeviceSource::Both);
  EXPECT_EQ(by_key(devices, "srv/4").ipv6, "fd7a::4"); // taken from the peer
  // The peer that node 3 did not match stays a device of its own.
  ASSERT_EQ(devices.size(), 5u);
  // Exactly one device, peer c, must remain local-only.
  int local = 0;
  for (const auto& d : devices) local += d.source == DeviceSource::Local ? 1 : 0;
  EXPECT_EQ(local, 1);
}

TEST(Merge, MatchedDeviceTakesFieldsFromBothSources) {
  // The peer's node_id is 0 and its id is "7", so only the shared "nodekey:7" can match it to node
  // 7.
  auto p = peer("7", 0, "laptop", {"100.64.0.7"}, "nodekey:7");
  p.online = false;
  p.last_seen = "2026-03-01T00:00:00Z";
  p.user_id = 42;
  p.rx_bytes = 10;
  p.tx_bytes = 20;
  p.cur_addr = "1.2.3.4:41641";
  p.expired = true;
  auto status = status_with(std::nullopt, {p});
  // Maps user id 42 to a login. The label falls back to it because every user field of the node is
  // empty.
  status.user["42"] = tailscale::UserProfile{42, "ann@example.com", "Ann"};

  auto n = node(7, "laptop-raw", {"100.64.0.7"}, "nodekey:7");
  n.user = headscale::User{};
  n.user->name = "";
  n.user->display_name = "";
  n.user->email = "";
  n.online = true; // the peer decides
  n.last_seen = "2026-02-01T00:00:00Z";
  // An approved IPv4 default route makes the device an exit-node option.
  n.approved_routes = {"0.0.0.0/0"};
  n.register_method = "REGISTER_METHOD_OIDC";

  const Device d = merge("srv", {n}, &status).at(0);
  // The name comes from the node; hostname, DNS name, online state, traffic, address and expiry
  // come from the peer.
  EXPECT_EQ(d.name, "laptop-raw");
  EXPECT_EQ(d.given_name, "laptop-raw");
  EXPECT_EQ(d.hostname, "laptop");
  EXPECT_EQ(d.dns_name, "laptop.tail.example");
  EXPECT_EQ(d.user, "ann@example.com"); // empty user label: the peer's login
  // The peer's user id 42 is not copied; only its login serves as the label.
  EXPECT_EQ(d.user_id, 0u);
  EXPECT_FALSE(d.online);
  EXPECT_EQ(d.last_seen, util::parse_time("2026-03-01T00:00:00Z")); // the later of both
  EXPECT_TRUE(d.expired);
  EXPECT_TRUE(d.exit_node_option);
  EXPECT_EQ(d.cur_addr, "1.2.3.4:41641");
  EXPECT_EQ(d.rx_bytes, 10u);
  EXPECT_EQ(d.register_method, "OIDC");
  EXPECT_TRUE(d.in_local_netmap);
}

// An online node drops last_seen. An expiry equal to kNow already counts as expired, so the
// boundary is inclusive.
TEST(Merge, OnlineDevicesHaveNoLastSeenAndExpiryAtNowCounts) {
  auto n = node(1, "a");
  n.online = true;
  n.last_seen = "2026-02-01T00:00:00Z";
  n.expiry = util::to_rfc3339(kNow);
  auto never = node(2, "b");
  // An expiry in year 1 means the node never expires, so there is no expiry and it is not expired.
  never.expiry = "0001-01-01T00:00:00Z";
  auto v6 = node(3, "c");
  // An IPv6 default route alone does not make the device an exit-node option.
  v6.approved_routes = {"::/0"};
  const auto devices = merge("s", {n, never, v6}, nullptr);
  EXPECT_FALSE(by_key(devices, "s/1").last_seen);
  EXPECT_TRUE(by_key(devices, "s/1").expired);
  EXPECT_FALSE(by_key(devices, "s/2").expiry);
  EXPECT_FALSE(by_key(devices, "s/2").expired);
  EXPECT_FALSE(by_key(devices, "s/3").exit_node_option);
}

TEST(Merge, RegisterMethodLabels) {
  // Only the three prefixed names map to a label. Any other present value, including a bare
  // "OIDC", the unspecified value and "", becomes "unbekannt", and an absent method stays absent.
  const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
      {std::nullopt, std::nullopt},
      {"REGISTER_METHOD_CLI", "CLI"},
      {"REGISTER_METHOD_OIDC", "OIDC"},
      {"REGISTER_METHOD_AUTH_KEY", "Auth-Key"},
      {"OIDC", "unbekannt"},
      {"REGISTER_METHOD_UNSPECIFIED", "unbekannt"},
      {"", "unbekannt"},
  };
  for (const auto& [method, label] : cases) {
    auto n = node(1, "x");
    n.register_method = method;
    // Streams the method into the failure message, so a failing case can be told apart.
    EXPECT_EQ(merge("s", {n}, nullptr).at(0).register_method, label) << method.value_or("(absent)");
  }
}

// The name is left empty, so the display name is used before the email. user_id comes from the
// node's user.
TEST(Merge, UserLabelFallsBackFromNameToDisplayNameToEmail) {
  auto n = node(1, "x");
  n.user = headscale::User{};
  n.user->id = 9;
  n.user->display_name = "Ann";
  n.user->email = "ann@example.com";
  const Device d = merge("s", {n}, nullptr).at(0);
  EXPECT_EQ(d.user, "Ann");
  EXPECT_EQ(d.user_id, 9u);
}

// The "local" server has no nodes, so the self peer and every other peer each become a Local
// device.
TEST(Merge, LocalPseudoServerListsEveryPeerSelfFirst) {
  auto self = peer("", 10, "me", {"100.64.0.10"});
  self.online = false; // the self peer always counts as online
  // node_id is 0, so the key falls back to parsing the text id "+42", which gives local/42.
  auto other = peer("+42", 0, "other", {"100.64.0.42"});
  other.user_id = 3;
  other.tags = std::vector<std::string>{"tag:web"};
  auto status = status_with(self, {other});
  const auto devices = merge("local", {}, &status);
  ASSERT_EQ(devices.size(), 2u);
  const Device& me = by_key(devices, "local/10");
  EXPECT_TRUE(me.is_self);
  EXPECT_TRUE(me.online);
  EXPECT_EQ(me.source, DeviceSource::Local);
  const Device& o = by_key(devices, "local/42");
  EXPECT_EQ(o.user_id, 3u);
  EXPECT_EQ(o.tags, std::vector<std::string>{"tag:web"});
  EXPECT_EQ(o.name, "other");
}

TEST(Merge, PeersWithoutNumericIdGetDistinctStableKeys) {
  // Clients without "NodeID" and Tailscale's own service report text ids.
  auto a = peer("nXyZ1CNTRL", 0, "alpha");
  auto b = peer("nAbC2CNTRL", 0, "beta");
  auto status = status_with(std::nullopt, {a, b});
  // Two merges of the same status must give the same keys, so a key never depends on map order or
  // on a counter.
  const auto first = merge("local", {}, &status);
  const auto second = merge("local", {}, &status);
  ASSERT_EQ(first.size(), 2u);
  EXPECT_NE(first[0].key, first[1].key);
  // A text id that is not a number must not collapse to 0, or every such peer would share one key.
  EXPECT_NE(first[0].key, "local/0");
  EXPECT_EQ(first[0].key, second[0].key);
  // The key's suffix is the decimal 64-bit FNV-1a hash of the text id.
  EXPECT_EQ(first[0].key, "local/" + std::to_string(engine::fnv1a64("nXyZ1CNTRL")));
}

TEST(Merge, NumericPeerIdRules) {
  // Only an optional '+' followed by digits is accepted. Negative values, an inner space, an empty
  // string, a lone '+' and 2^64 (one past the largest uint64) each give 0.
  const std::pair<std::string, std::uint64_t> cases[] = {
      {"+42", 42}, {"42", 42}, {"-42", 0}, {"4 2", 0}, {"", 0}, {"+", 0}, {"18446744073709551616", 0},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(engine::numeric_peer_id(peer(text, 0, "x")), expected) << text;
  }
  // A nonzero node_id wins over the text id.
  EXPECT_EQ(engine::numeric_peer_id(peer("99", 7, "x")), 7u);
}

TEST(Merge, MetadataAndProbesAreLaidOver) {
  DeviceMetaMap metas;
  // An alias with its surrounding spaces replaces the name verbatim. An alias of only spaces is
  // ignored.
  metas["s/1"].alias = " Büro ";
  metas["s/2"].alias = "   ";
  ProbeCache probes;
  // The probe at time 123 found port 22 open and port 80 closed. Only the open port reaches
  // open_ports.
  probes["s/1"] = ProbeEntry{123, {PortStatus{22, "SSH", true, 3}, PortStatus{80, "HTTP", false, std::nullopt}}};
  const auto devices = merge("s", {node(1, "one"), node(2, "two")}, nullptr, metas, probes);
  const Device& one = by_key(devices, "s/1");
  EXPECT_EQ(one.name, " Büro ");
  EXPECT_EQ(one.meta.alias, " Büro ");
  ASSERT_EQ(one.open_ports.size(), 1u);
  EXPECT_EQ(one.open_ports[0].port, 22);
  EXPECT_EQ(one.probed_at, 123);
  const Device& two = by_key(devices, "s/2");
  EXPECT_EQ(two.name, "two");
  // s/2 has no probe entry, so probed_at stays empty.
  EXPECT_FALSE(two.probed_at);
}

TEST(Merge, SortsByLowerCasedNameStably) {
  // Names are compared lower-cased, and ties keep input order, so "Alpha" (given first) comes
  // before "alpha". "Ärger" sorts after "Beta", so its non-ASCII first letter is not folded next
  // to A.
  const auto devices = merge("s", {node(1, "Beta"), node(2, "Alpha"), node(3, "alpha"), node(4, "Ärger")}, nullptr);
  std::vector<std::string> names;
  for (const auto& d : devices) names.push_back(d.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "alpha", "Beta", "Ärger"}));
  // With the input reversed, "alpha" comes first, which shows the sort is stable.
  const auto swapped = merge("s", {node(3, "alpha"), node(2, "Alpha")}, nullptr);
  EXPECT_EQ(swapped[0].name, "alpha");
}

TEST(Merge, UnmatchedNodesComeBeforeUnmatchedPeersOfEqualName) {
  // Peer 9 shares neither id nor IPv4 with node 1. Both stay unmatched, and the node sorts before
  // the peer of the same name.
  auto status = status_with(std::nullopt, {peer("9", 9, "same", {"100.64.0.9"})});
  const auto devices = merge("s", {node(1, "same", {"100.64.0.1"})}, &status);
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[0].source, DeviceSource::Api);
  EXPECT_EQ(devices[1].source, DeviceSource::Local);
}

TEST(Merge, SelfOutsideAnyTailnetIsADeviceOnlyThroughItsNode) {
  // Logged out, or waiting for approval: no id, no address. Only its key can
  // still name a node of the server (a login that expired keeps the key).
  struct SelfCase {
    const char* what;
    std::string self_key;
    std::vector<std::string> keys; // keys of the devices, then which one is self
    std::string self;
  };
  // Only a key the server knows matches a node, which then becomes self. The zero key and an
  // unregistered key match nothing and add no device.
  const SelfCase cases[] = {
      {"key known to the server", "nodekey:3", {"s/1", "s/3"}, "s/3"},
      {"zero key of a logged-out client", "nodekey:0000", {"s/1", "s/3"}, ""},
      {"new key not yet registered", "nodekey:new", {"s/1", "s/3"}, ""},
  };
  for (const SelfCase& c : cases) {
    auto self = peer("", 0, "workstation", {}, c.self_key);
    // A logged-out client also reports no DNS name.
    self.dns_name.clear();
    tailscale::Status status = status_with(self, {});
    status.backend_state = "NeedsLogin";
    const auto devices = merge("s", {node(1, "atlas", {"100.64.0.1"}, "nodekey:1"),
                                     node(3, "workstation", {"100.64.0.3"}, "nodekey:3")},
                               &status);
    std::vector<std::string> keys;
    std::string self_key;
    for (const Device& d : devices) {
      keys.push_back(d.key);
      if (d.is_self) self_key = d.key;
    }
    EXPECT_EQ(keys, c.keys) << c.what;
    EXPECT_EQ(self_key, c.self) << c.what;
    // With no node list (the local tailnet alone) it is no device at all.
    EXPECT_TRUE(merge("local", {}, &status).empty()) << c.what;
  }
}

TEST(Merge, NodesWithoutPeerKeepTheOperatingSystemLastKnown) {
  auto status = status_with(std::nullopt, {peer("2", 2, "two", {"100.64.0.2"})});
  // The one peer matches node 2 by id and IPv4 and reports "windows".
  status.peer.begin()->second.os = "windows";
  // The s/9 entry has no node, so it adds no device.
  const KnownOsMap known = {{"s/1", "macOS"}, {"s/2", "linux"}, {"s/9", "iOS"}};
  const auto devices = merge_devices_at(kNow, "s", {node(1, "one", {"100.64.0.1"}), node(2, "two", {"100.64.0.2"}),
                                                    node(3, "three", {"100.64.0.3"})},
                                        &status, {}, {}, known);
  EXPECT_EQ(by_key(devices, "s/1").os, "macOS");   // no peer: as last known
  EXPECT_EQ(by_key(devices, "s/2").os, "windows"); // the client's word wins
  EXPECT_EQ(by_key(devices, "s/3").os, "");        // never known
}

// A refresh gathers every server's devices into one list: each server's
// devices are appended in their sorted order, those before them untouched,
// the same devices a merge into a list of their own gives.
TEST(Merge, MergingIntoAListAppendsTheServersDevicesInTheirOrder) {
  // Node 5's key is absent from the status, and neither peer has node id 5. So server b yields
  // three devices: node 5, the self peer 99 and peer 7. With a's two, that makes five.
  auto status = status_with(peer("1", 99, "me", {"100.64.0.99"}), {peer("7", 7, "phone", {"100.64.0.7"})});
  const std::vector<headscale::Node> first{node(2, "zeta", {"100.64.1.2"}), node(1, "eta", {"100.64.1.1"})};
  const std::vector<headscale::Node> second{node(5, "box", {"100.64.0.5"}, "nodekey:5")};
  std::vector<Device> all;
  merge_devices_into(all, kNow, "a", first, nullptr, {}, {});
  merge_devices_into(all, kNow, "b", second, &status, {}, {});
  std::vector<Device> expected = merge("a", first, nullptr);
  for (Device& d : merge("b", second, &status)) expected.push_back(std::move(d));
  EXPECT_EQ(all, expected);
  ASSERT_EQ(all.size(), 5u);
  // a's devices are sorted by name, "eta" before "zeta", so a/1 comes first even though it was
  // listed second.
  EXPECT_EQ(all[0].key, "a/1");
  // all[2] is the first of b's three devices. It follows a's two, which stay untouched.
  EXPECT_EQ(all[2].server_id, "b");

  // A plan builds over devices of an earlier snapshot: nothing of them stays.
  std::vector<Device> earlier(3, all[0]);
  for (Device& d : earlier) {
    d.open_ports = {{22, "SSH", true, 1}};
    d.os = "stale";
    d.meta.alias = "old";
    d.last_seen = 1;
  }
  // The plan for server b counts the devices it will produce, the same three as in the list above.
  const MergePlan plan("b", second, &status, {});
  ASSERT_EQ(plan.size(), 3u);
  // build overwrites each of the three earlier devices in place. Ports, OS, alias and last_seen
  // must all be rewritten, not merged.
  plan.build(earlier, kNow, {}, {});
  EXPECT_EQ(earlier, std::vector<Device>(all.begin() + 2, all.end()));
}

} // namespace
} // namespace tdw
