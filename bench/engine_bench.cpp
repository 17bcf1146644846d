// Refresh without network: read three servers' node lists and the local
// client's status, merge each server's nodes with the status, sort, and
// gather the snapshot's device list. The local client sees the first
// server's tailnet (all of its nodes, plus a few devices only it knows).

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <boost/json.hpp>
#include <string>
#include <vector>

#include "engine/merge.h"
#include "headscale/answers.h"
#include "tailscale/status.h"

namespace {

using namespace tdw;
namespace json = boost::json;

constexpr int kServers = 3;

// glibc hands the top of the heap back to the system whenever a few hundred
// kilobytes are free and maps large blocks afresh each time; every iteration
// would then pay page faults for memory it just gave up, which drowns the
// work measured here at 1,000 devices. Keep freed memory in the process.
const bool kSteadyHeap = [] {
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  mallopt(M_MMAP_THRESHOLD, 32 << 20); // the largest value glibc accepts
  return true;
}();

std::string ipv4_of(int server, int i) {
  return "100." + std::to_string(64 + server) + "." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1);
}

std::string host_of(int server, int i) {
  // Names that do not arrive sorted.
  return "host-" + std::to_string((i * 7919) % 100003) + "-" + std::to_string(server);
}

std::string nodes_body(int server, int count) {
  json::array nodes;
  for (int i = 0; i < count; ++i) {
    nodes.emplace_back(json::object{
        {"id", std::to_string(i + 1)},
        {"machineKey", "mkey:" + std::to_string(i)},
        {"nodeKey", "nodekey:" + std::to_string(server) + "-" + std::to_string(i)},
        {"ipAddresses", json::array{json::value(ipv4_of(server, i)), json::value("fd7a::" + std::to_string(i))}},
        {"name", host_of(server, i)},
        {"givenName", host_of(server, i)},
        {"user", json::object{{"id", "7"}, {"name", "ann"}}},
        {"lastSeen", "2026-01-01T10:00:00Z"},
        {"expiry", "0001-01-01T00:00:00Z"},
        {"createdAt", "2025-06-01T10:00:00Z"},
        {"registerMethod", "REGISTER_METHOD_AUTH_KEY"},
        {"online", i % 3 != 0},
        {"approvedRoutes", json::array{}},
        {"availableRoutes", json::array{}},
        {"tags", json::array{json::value("tag:server")}},
    });
  }
  return json::serialize(json::object{{"nodes", std::move(nodes)}});
}

json::object peer(const std::string& key, std::uint64_t id, const std::string& host, const std::string& ip) {
  return json::object{
      {"ID", std::to_string(id)},
      {"PublicKey", key},
      {"HostName", host},
      {"DNSName", host + ".tail.example."},
      {"OS", "linux"},
      {"UserID", 7},
      {"TailscaleIPs", json::array{json::value(ip)}},
      {"Online", true},
      {"RxBytes", 1234},
      {"TxBytes", 5678},
      {"LastSeen", "2026-01-01T10:00:00Z"},
  };
}

std::string status_body(int count) {
  json::object peers;
  for (int i = 0; i < count; ++i) {
    const std::string key = "nodekey:0-" + std::to_string(i);
    peers[key] = peer(key, static_cast<std::uint64_t>(i + 1), host_of(0, i), ipv4_of(0, i));
  }
  for (int i = 0; i < count / 20; ++i) { // known to the local client only
    const std::string key = "nodekey:local-" + std::to_string(i);
    peers[key] = peer(key, static_cast<std::uint64_t>(1'000'000 + i), "phone-" + std::to_string(i), ipv4_of(9, i));
  }
  return json::serialize(json::object{
      {"BackendState", "Running"},
      {"Self", peer("nodekey:self", 999'999, "me", "100.64.255.254")},
      {"Peer", std::move(peers)},
      {"User", json::object{{"7", json::object{{"ID", 7}, {"LoginName", "ann@example.com"}}}}},
      {"CurrentTailnet", json::object{{"Name", "example"}, {"MagicDNSSuffix", "tail.example"}}},
  });
}

struct Tailnet {
  std::vector<std::string> nodes;
  std::string status;
};

Tailnet make_tailnet(int devices) {
  Tailnet t;
  for (int s = 0; s < kServers; ++s) t.nodes.push_back(nodes_body(s, devices / kServers));
  t.status = status_body(devices / kServers);
  return t;
}

void BM_RefreshWithoutNetwork(benchmark::State& state) {
  const int devices = static_cast<int>(state.range(0));
  const Tailnet tailnet = make_tailnet(devices);
  const DeviceMetaMap metas;
  const ProbeCache probes;
  for (auto _ : state) {
    const tailscale::Status status = tailscale::read_status(tailnet.status).value();
    std::vector<Device> all;
    all.reserve(static_cast<std::size_t>(devices) + status.peer.size() + 1);
    for (int s = 0; s < kServers; ++s) {
      const auto nodes = headscale::read_nodes_answer(tailnet.nodes[static_cast<std::size_t>(s)]).value();
      auto merged = merge_devices("srv" + std::to_string(s), nodes, s == 0 ? &status : nullptr, metas, probes);
      std::move(merged.begin(), merged.end(), std::back_inserter(all));
    }
    benchmark::DoNotOptimize(all.data());
  }
  state.SetComplexityN(devices);
  state.SetItemsProcessed(state.iterations() * devices);
}
BENCHMARK(BM_RefreshWithoutNetwork)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The merge and sort alone, over a range of sizes, to read off its growth.
void BM_Merge(benchmark::State& state) {
  const int devices = static_cast<int>(state.range(0));
  const tailscale::Status status = tailscale::read_status(status_body(devices)).value();
  const auto nodes = headscale::read_nodes_answer(nodes_body(0, devices)).value();
  const DeviceMetaMap metas;
  const ProbeCache probes;
  for (auto _ : state) {
    auto merged = merge_devices("srv", nodes, &status, metas, probes);
    benchmark::DoNotOptimize(merged.data());
  }
  state.SetComplexityN(devices);
}
BENCHMARK(BM_Merge)->RangeMultiplier(2)->Range(1000, 16000)->Unit(benchmark::kMillisecond)->Complexity();

} // namespace

