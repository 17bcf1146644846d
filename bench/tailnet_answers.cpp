/*
 * Builds the JSON text a benchmark tailnet answers with: one Headscale node list per server, the
 * local client's status and its preferences. Every device is derived from its server number and
 * index alone, so the same arguments always give the same bytes. The status lists all of server
 * 0's nodes under the same node keys, IDs, users and online states, plus devices only the local
 * client knows, taken from a reserved key and address block. tailnet_answers assembles all of it
 * and points the preferences at the first server.
 */
#include "tailnet_answers.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace tdw::bench {
namespace {

// Blocks 0 to 14 belong to the servers and block 15 to the local-only devices, which is why
// tailnet_answers accepts at most 15 servers.
constexpr int kLocalOnlyBlock = 15;
constexpr std::uint32_t kBlockSize = 1u << 18;

// 64 hex digits, distinct for every (server, index).
std::string hex_key(int server, int index) {
  // The server goes into the upper 32 bits and the index into the lower, so distinct pairs start
  // from distinct states; callers offset the server by 100 or 200 for machine and disco keys.
  std::uint64_t x = (static_cast<std::uint64_t>(server) << 32 | static_cast<std::uint32_t>(index)) *
                        0x9E3779B97F4A7C15ull +
                    1;
  std::string key;
  key.reserve(64);
  for (int k = 0; k < 64; ++k) {
    key += "0123456789abcdef"[(x >> ((k % 16) * 4)) & 0xF];
    if (k % 16 == 15) x = x * 6364136223846793005ull + 1442695040888963407ull;
  }
  return key;
}

// Digits are prepended from the lowest nibble with no leading zeros; the do-while still yields "0"
// for zero, so an IPv6 group is never empty.
std::string hex(std::uint32_t value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  do {
    out.insert(out.begin(), kDigits[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  return out;
}

std::string ipv6_of(int server, int index) {
  const auto n = static_cast<std::uint32_t>(index + 1);
  // Example: server 3, index 70000 gives n = 70001 = 0x11171, so fd7a:115c:a1e0::3:1:1171.
  return "fd7a:115c:a1e0::" + hex(static_cast<std::uint32_t>(server)) + ":" + hex(n >> 16) + ":" +
         hex(n & 0xFFFF);
}

// Names that do not arrive sorted.
std::string host_of(int server, int index) {
  // Multiplying by 7919 modulo 100003 breaks the index order: index 1 gives host-7919-0 and index
  // 13 gives host-2944-0.
  return "host-" + std::to_string((static_cast<long long>(index) * 7919) % 100003) + "-" +
         std::to_string(server);
}

std::string user_of(int index) { return "user-" + std::to_string(index % 50); }

bool tagged(int index) { return index % 3 == 0; }
std::string tag_of(int index) { return "tag:group-" + std::to_string(index % 40); }

std::string node(int server, int index) {
  const std::string id = std::to_string(index + 1);
  const std::string host = host_of(server, index);
  // The offline nodes are the same third that tagged picks, and the status repeats these online
  // states for server 0.
  const bool online = index % 3 != 0;
  std::string s;
  s.reserve(900);
  s += R"({"id":")" + id + R"(","machineKey":"mkey:)" + hex_key(server + 100, index) +
       R"(","nodeKey":"nodekey:)" + hex_key(server, index) + R"(","discoKey":"discokey:)" +
       hex_key(server + 200, index) + R"(","ipAddresses":[")" + ipv4_of(server, index) + R"(",")" +
       ipv6_of(server, index) + R"("],"name":")" + host + R"(","user":{"id":")" +
       std::to_string(index % 50 + 1) + R"(","name":")" + user_of(index) +
       R"(","createdAt":"2025-01-05T09:00:00Z","displayName":"","email":"","providerId":"","provider":"",)"
       R"("profilePicUrl":""},"lastSeen":"2026-01-01T10:00:00.123456Z","expiry":"0001-01-01T00:00:00Z",)"
       R"("preAuthKey":null,"createdAt":"2025-06-01T10:00:00.654321Z","registerMethod":"REGISTER_METHOD_AUTH_KEY",)"
       R"("forcedTags":[],"invalidTags":[],"validTags":[)";
  if (tagged(index)) s += '"' + tag_of(index) + '"';
  s += R"(],"givenName":")" + host + R"(","online":)" + (online ? "true" : "false") +
       R"(,"approvedRoutes":[],"availableRoutes":[],"subnetRoutes":[]})";
  return s;
}

std::string nodes_answer(int server, int count) {
  std::string s = R"({"nodes":[)";
  s.reserve(static_cast<std::size_t>(count) * 900 + 16);
  for (int i = 0; i < count; ++i) {
    if (i) s += ',';
    s += node(server, i);
  }
  s += "]}";
  return s;
}

// One peer of the local client's status, under its public key.
std::string peer(const std::string& key, std::uint64_t id, const std::string& host, const std::string& ip4,
                 const std::string& ip6, int user, bool online) {
  return '"' + key + R"(":{"ID":")" + std::to_string(id) + R"(","PublicKey":")" + key + R"(","HostName":")" +
         host + R"(","DNSName":")" + host + R"(.tail.example.net.","OS":"linux","UserID":)" +
         std::to_string(user) + R"(,"TailscaleIPs":[")" + ip4 + R"(",")" + ip6 + R"("],"AllowedIPs":[")" + ip4 +
         R"(/32",")" + ip6 + R"(/128"],"Addrs":null,"CurAddr":"","Relay":"fra","RxBytes":)" +
         std::to_string(id * 1337) + R"(,"TxBytes":)" + std::to_string(id * 4242) +
         R"(,"Created":"2025-06-01T10:00:00.654321Z","LastWrite":"2026-01-01T10:00:00Z",)"
         R"("LastSeen":"2026-01-01T10:00:00Z","LastHandshake":"2026-01-01T09:59:30Z","Online":)" +
         (online ? "true" : "false") +
         R"(,"ExitNode":false,"ExitNodeOption":false,"Active":false,"PeerAPIURL":["http://)" + ip4 +
         R"(:35267"],"Capabilities":null,"InNetworkMap":true,"InMagicSock":true,"InEngine":true,)"
         R"("KeyExpiry":"2026-07-01T00:00:00Z"})";
}

std::string status_answer(int per_server, int local_only) {
  std::string s = R"({"Version":"1.80.3-t0c3a5bd0a","TUN":true,"BackendState":"Running","HaveNodeKey":true,)"
                  R"("AuthURL":"","TailscaleIPs":["100.127.255.254"],"Self":{"ID":"999999","PublicKey":"nodekey:)" +
                  hex_key(999, 0) +
                  R"(","HostName":"workstation","DNSName":"workstation.tail.example.net.","OS":"linux","UserID":1,)"
                  R"("TailscaleIPs":["100.127.255.254"],"Online":true,"KeyExpiry":"2026-07-01T00:00:00Z"},)"
                  R"("Health":[],"MagicDNSSuffix":"tail.example.net",)"
                  R"("CurrentTailnet":{"Name":"example","MagicDNSSuffix":"tail.example.net","MagicDNSEnabled":true},)"
                  R"("Peer":{)";
  s.reserve(static_cast<std::size_t>(per_server + local_only) * 800 + 4096);
  // The peers in the order of their keys, as the client writes its maps.
  std::vector<std::string> peers;
  peers.reserve(static_cast<std::size_t>(per_server + local_only));
  // Each of server 0's nodes appears under the same node key, ID, user ID and online state as in
  // its node list, so a merge can pair every peer with its node.
  for (int i = 0; i < per_server; ++i) {
    peers.push_back(peer("nodekey:" + hex_key(0, i), static_cast<std::uint64_t>(i + 1), host_of(0, i), ipv4_of(0, i),
                         ipv6_of(0, i), i % 50 + 1, i % 3 != 0));
  }
  for (int i = 0; i < local_only; ++i) {
    // Local-only devices take keys and addresses from block 15 and IDs from 1,000,000, so they
    // pair with no server's node.
    peers.push_back(peer("nodekey:" + hex_key(kLocalOnlyBlock, i), static_cast<std::uint64_t>(1'000'000 + i),
                         "phone-" + std::to_string(i), ipv4_of(kLocalOnlyBlock, i), ipv6_of(kLocalOnlyBlock, i), 1,
                         true));
  }
  // Every entry opens with its quoted key, and all keys share the prefix and have 64 digits, so
  // sorting the whole texts orders the peers by key.
  std::sort(peers.begin(), peers.end());
  for (std::size_t i = 0; i < peers.size(); ++i) {
    if (i != 0) s += ',';
    s += peers[i];
  }
  s += R"(},"User":{)";
  for (int u = 1; u <= 50; ++u) {
    if (u > 1) s += ',';
    // User u logs in as user-(u − 1), matching node i's user name user-(i % 50) and user id i % 50
    // + 1.
    s += '"' + std::to_string(u) + R"(":{"ID":)" + std::to_string(u) + R"(,"LoginName":"user-)" +
         std::to_string(u - 1) + R"(@example.net","DisplayName":"User )" + std::to_string(u) +
         R"(","ProfilePicURL":"","Roles":[]})";
  }
  s += R"(},"ClientVersion":null})";
  return s;
}

} // namespace

std::string ipv4_of(int server, int index) {
  // The highest index allowed is kBlockSize − 2, whose offset index + 1 is the block's last
  // address; anything outside the blocks throws instead of running into the next block.
  if (server < 0 || server > kLocalOnlyBlock || index < 0 || static_cast<std::uint32_t>(index) + 2 > kBlockSize)
    throw std::out_of_range("no address for this server and index");
  const std::uint32_t address = (100u << 24) + (64u << 16) + static_cast<std::uint32_t>(server) * kBlockSize +
                                static_cast<std::uint32_t>(index) + 1;
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
         std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

TailnetAnswers tailnet_answers(int servers, int per_server, int local_only) {
  if (servers < 1 || servers > kLocalOnlyBlock) throw std::out_of_range("between 1 and 15 servers");
  TailnetAnswers answers;
  for (int s = 0; s < servers; ++s) {
    answers.server_urls.push_back("https://hs" + std::to_string(s) + ".example.net");
    answers.nodes.push_back(nodes_answer(s, per_server));
  }
  answers.status = status_answer(per_server, local_only);
  // The preferences name the first server, the tailnet whose nodes the status lists.
  answers.prefs = R"({"ControlURL":")" + answers.server_urls.front() + R"(","RouteAll":false,"WantRunning":true})";
  return answers;
}

} // namespace tdw::bench
