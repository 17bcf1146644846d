// Reading the two large documents of a refresh: the local client's status with
// 5,000 peers and a Headscale node list with 5,000 nodes. One iteration reads
// one whole document.

#include "headscale/answers.h"
#include "tailscale/status.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Both documents hold this many entries, and each benchmark reports an error unless the reader
// returns exactly this many peers or nodes.
constexpr int kDevices = 5000;

// 64 hex digits, distinct for every `i`.
std::string hex_key(int i) {
  std::string key;
  // The index is spread over 64 bits by a multiply and an added one, and the digits are taken a
  // nibble at a time from the lowest; after every sixteenth digit the state steps by a
  // multiply-and-add recurrence, so each of the four 16-digit blocks differs.
  std::uint64_t x = static_cast<std::uint64_t>(i) * 0x9E3779B97F4A7C15ull + 1;
  for (int k = 0; k < 64; ++k) {
    key += "0123456789abcdef"[(x >> ((k % 16) * 4)) & 0xF];
    if (k % 16 == 15) x = x * 6364136223846793005ull + 1442695040888963407ull;
  }
  return key;
}

std::string ip4(int i) { return "100.64." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1); }
std::string ip6(int i) { return "fd7a:115c:a1e0::" + std::to_string(i + 1); }

std::string status_document() {
  // Self takes key 0 and the peers keys 1 to 5,000, so peer i here and node i of the node list
  // share the node key hex_key(i + 1) and the ID i + 10.
  std::string s = R"({"Version":"1.76.6-t0c3a5bd0a-g8a2f6a8d9","TUN":true,"BackendState":"Running","HaveNodeKey":true,)"
                  R"("AuthURL":"","TailscaleIPs":["100.64.0.3","fd7a:115c:a1e0::3"],)"
                  R"("Self":{"ID":"3","PublicKey":"nodekey:)" + hex_key(0) +
                  R"(","HostName":"workstation","DNSName":"workstation.tail.example.org.","OS":"linux","UserID":1,)"
                  R"("TailscaleIPs":["100.64.0.3","fd7a:115c:a1e0::3"],"Online":true,"KeyExpiry":"2025-07-01T00:00:00Z"},)"
                  R"("Health":[],"MagicDNSSuffix":"tail.example.org",)"
                  R"("CurrentTailnet":{"Name":"ops","MagicDNSSuffix":"tail.example.org","MagicDNSEnabled":true},"Peer":{)";
  for (int i = 0; i < kDevices; ++i) {
    const std::string key = "nodekey:" + hex_key(i + 1);
    if (i) s += ',';
    // Every third peer has a direct CurAddr and the others an empty one, and odd indices are
    // online, so the reader meets both forms of these fields.
    s += '"' + key + R"(":{"ID":")" + std::to_string(i + 10) + R"(","PublicKey":")" + key + R"(","HostName":"host-)" +
         std::to_string(i) + R"(","DNSName":"host-)" + std::to_string(i) + R"(.tail.example.org.","OS":"linux","UserID":)" +
         std::to_string(i % 20 + 1) + R"(,"TailscaleIPs":[")" + ip4(i) + R"(",")" + ip6(i) + R"("],"AllowedIPs":[")" +
         ip4(i) + R"(/32",")" + ip6(i) + R"(/128"],"Addrs":null,"CurAddr":")" + (i % 3 ? "" : "192.168.1.20:41641") +
         R"(","Relay":"fra","RxBytes":)" + std::to_string(i * 1337) + R"(,"TxBytes":)" + std::to_string(i * 4242) +
         R"(,"Created":"2024-03-02T09:20:01.200001Z","LastWrite":"2025-01-10T08:12:44.901233Z",)"
         R"("LastSeen":"2025-01-10T08:12:45Z","LastHandshake":"2025-01-10T08:11:02.482941Z","Online":)" +
         (i % 2 ? "true" : "false") +
         R"(,"ExitNode":false,"ExitNodeOption":false,"Active":false,"PeerAPIURL":["http://)" + ip4(i) +
         R"(:35267"],"Tags":["tag:server"],"Capabilities":null,"InNetworkMap":true,"InMagicSock":true,)"
         R"("InEngine":true,"KeyExpiry":"2025-07-01T00:00:00Z"})";
  }
  // The 20 users cover exactly the UserID values i % 20 + 1 given to the peers.
  s += R"(},"User":{)";
  for (int u = 1; u <= 20; ++u) {
    if (u > 1) s += ',';
    s += '"' + std::to_string(u) + R"(":{"ID":)" + std::to_string(u) + R"(,"LoginName":"user)" + std::to_string(u) +
         R"(@example.org","DisplayName":"User )" + std::to_string(u) + R"(","ProfilePicURL":"","Roles":[]})";
  }
  s += R"(},"ClientVersion":null})";
  return s;
}

std::string node_list_document() {
  std::string s = R"({"nodes":[)";
  for (int i = 0; i < kDevices; ++i) {
    if (i) s += ',';
    // Machine and disco keys come from the same generator at other offsets under their own
    // prefixes; the user's id and name cycle through the same 20 values as the status document's
    // UserID.
    s += R"({"id":")" + std::to_string(i + 10) + R"(","machineKey":"mkey:)" + hex_key(i + 7) + R"(","nodeKey":"nodekey:)" +
         hex_key(i + 1) + R"(","discoKey":"discokey:)" + hex_key(i + 3) + R"(","ipAddresses":[")" + ip4(i) + R"(",")" +
         ip6(i) + R"("],"name":"host-)" + std::to_string(i) + R"(","user":{"id":")" + std::to_string(i % 20 + 1) +
         R"(","name":"user)" + std::to_string(i % 20 + 1) +
         R"(","createdAt":"2024-03-02T09:14:11.532116Z","displayName":"","email":"","providerId":"","provider":"",)"
         R"("profilePicUrl":""},"lastSeen":"2025-01-10T08:12:45.123456789Z","expiry":"0001-01-01T00:00:00Z",)"
         R"("preAuthKey":null,"createdAt":"2024-03-02T09:20:01.200001Z","registerMethod":"REGISTER_METHOD_AUTH_KEY",)"
         R"("forcedTags":[],"invalidTags":[],"validTags":["tag:server"],"givenName":"host-)" +
         std::to_string(i) + R"(","online":)" + (i % 2 ? "true" : "false") +
         R"(,"approvedRoutes":[],"availableRoutes":["10.)" + std::to_string(i % 250) +
         R"(.0.0/24"],"subnetRoutes":[]})";
  }
  s += "]}";
  return s;
}

void BM_StatusDocument5000Peers(benchmark::State& state) {
  // The document is built once before the timed loop, so only the reader is measured.
  const std::string doc = status_document();
  for (auto _ : state) {
    auto status = tdw::tailscale::read_status(doc);
    // A failed read or a peer count other than 5,000 marks the run as an error instead of timing a
    // reader that lost entries.
    if (!status.ok()) state.SkipWithError(status.error().text().c_str());
    else if (status.value().peer.size() != kDevices) state.SkipWithError("peers missing");
    benchmark::DoNotOptimize(status);
  }
  // Every iteration reads the whole document once, so the bytes are its length times the iteration
  // count; doc_bytes reports that length alone.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
  state.counters["doc_bytes"] = static_cast<double>(doc.size());
}
BENCHMARK(BM_StatusDocument5000Peers)->Unit(benchmark::kMillisecond);

void BM_NodeList5000Nodes(benchmark::State& state) {
  const std::string doc = node_list_document();
  for (auto _ : state) {
    // Same checks as for the status: a failed read or a node count other than 5,000 is reported as
    // an error.
    auto nodes = tdw::headscale::read_nodes_answer(doc);
    if (!nodes.ok()) state.SkipWithError(nodes.error().text().c_str());
    else if (nodes.value().size() != kDevices) state.SkipWithError("nodes missing");
    benchmark::DoNotOptimize(nodes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
  state.counters["doc_bytes"] = static_cast<double>(doc.size());
}
BENCHMARK(BM_NodeList5000Nodes)->Unit(benchmark::kMillisecond);

} // namespace
