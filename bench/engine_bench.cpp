// Refresh without network: read ten servers' node lists and the local
// client's status, merge each server's nodes with the status, sort, and
// gather the snapshot's device list. The local client sees the first
// server's tailnet (all of its nodes, plus a few devices only it knows).

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/merge.h"
#include "headscale/answers.h"
#include "tailnet_answers.h"
#include "tailscale/status.h"

namespace {

using namespace tdw;

constexpr int kServers = 10;

bench::TailnetAnswers make_tailnet(int devices) {
  const int per_server = devices / kServers;
  return bench::tailnet_answers(kServers, per_server, per_server / 20);
}

void BM_RefreshWithoutNetwork(benchmark::State& state) {
  const int devices = static_cast<int>(state.range(0));
  const bench::TailnetAnswers tailnet = make_tailnet(devices);
  const DeviceMetaMap metas;
  const ProbeCache probes;
  // The snapshot's list keeps its storage from one refresh to the next.
  std::vector<Device> all;
  for (auto _ : state) {
    const tailscale::Status status = tailscale::read_status(tailnet.status).value();
    all.clear();
    all.reserve(static_cast<std::size_t>(devices) + status.peer.size() + 1);
    for (int s = 0; s < kServers; ++s) {
      const auto nodes = headscale::read_nodes_answer(tailnet.nodes[static_cast<std::size_t>(s)]).value();
      merge_devices_into(all, 1'800'000'000, "srv" + std::to_string(s), nodes, s == 0 ? &status : nullptr, metas,
                         probes);
    }
    benchmark::DoNotOptimize(all.data());
  }
  state.SetComplexityN(devices);
  state.SetItemsProcessed(state.iterations() * devices);
}
BENCHMARK(BM_RefreshWithoutNetwork)->Arg(10000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The merge and sort alone, over a range of sizes, to read off its growth.
void BM_Merge(benchmark::State& state) {
  const int devices = static_cast<int>(state.range(0));
  const bench::TailnetAnswers tailnet = bench::tailnet_answers(1, devices, devices / 20);
  const tailscale::Status status = tailscale::read_status(tailnet.status).value();
  const auto nodes = headscale::read_nodes_answer(tailnet.nodes.front()).value();
  const DeviceMetaMap metas;
  const ProbeCache probes;
  // Into a list that keeps its storage from one merge to the next, as a
  // refresh's list does.
  std::vector<Device> merged;
  for (auto _ : state) {
    merged.clear();
    merge_devices_into(merged, 1'800'000'000, "srv", nodes, &status, metas, probes);
    benchmark::DoNotOptimize(merged.data());
  }
  state.SetComplexityN(devices);
}
BENCHMARK(BM_Merge)->RangeMultiplier(2)->Range(1000, 64000)->Unit(benchmark::kMillisecond)->Complexity();

} // namespace

