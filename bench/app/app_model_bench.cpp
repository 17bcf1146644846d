// The application model taking in a refreshed 10,000-device snapshot: the
// notification diff against the last online states, the comparison with the
// current snapshot and the assignment (goal: under 5 ms). And the whole
// refresh path, end to end, for 10,000 to 100,000 devices over ten servers:
// the answers read, merged and kept by the engine, the snapshot across the C
// interface, lifted by the bindings and applied by the model (goal: under
// 200 ms at 100,000 devices, growing at most with exponent 1.1 from 10,000
// to 100,000; the run prints the exponent). And a favourite toggled by the
// user in a large tailnet: the change saved and the snapshot read back, on
// the main thread.

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <QCoreApplication>

#include <memory>

#include "model/app_model.h"
#include "model/device_meta_ops.h"
#include "refresh_path.h"
#include "support/fake_core.h"

namespace {

using namespace tdw::app;
using tdw::app::testing::FakeCore;

bn::Snapshot bigSnapshot(int devices, bool flip) {
  bn::Snapshot snapshot;
  snapshot.devices.reserve(static_cast<std::size_t>(devices));
  for (int i = 0; i < devices; ++i) {
    bn::Device d;
    d.key = "hs/" + std::to_string(i);
    d.server_id = "hs";
    d.node_id = static_cast<std::uint64_t>(i);
    d.name = "host-" + std::to_string(i);
    d.given_name = d.name;
    d.hostname = d.name;
    d.dns_name = d.name + ".tail.example.";
    d.ipv4 = "100.64." + std::to_string(i / 256) + "." + std::to_string(i % 256);
    d.os = "linux";
    d.user = "alice";
    d.online = ((i % 3) == 0) != flip;
    d.meta.notify = (i % 10) == 0;
    d.open_ports = {{22, "SSH", true, 3}, {443, "HTTPS", true, 5}};
    snapshot.devices.push_back(std::move(d));
  }
  return snapshot;
}

class NullNotifier final : public Notifier {
 public:
  void post(const std::string&, const std::string&, const std::string&) override {}
};

void drain() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
}

void BM_ApplyRefreshedSnapshot(benchmark::State& state) {
  auto fake = std::make_unique<FakeCore>();
  FakeCore& core = *fake;
  auto model = AppModel::create({std::move(fake), std::nullopt, nullptr, std::make_shared<NullNotifier>()});
  const int count = static_cast<int>(state.range(0));
  const bn::Snapshot snapshots[2] = {bigSnapshot(count, false), bigSnapshot(count, true)};
  int turn = 0;
  for (auto _ : state) {
    state.PauseTiming();
    model->refresh(false);
    bn::Snapshot next = snapshots[turn++ % 2];
    auto call = core.refreshes.take();
    call.succeed(std::move(next));
    state.ResumeTiming();
    drain(); // the completion: apply with its notification diff
  }
}
BENCHMARK(BM_ApplyRefreshedSnapshot)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

constexpr int kServers = 10;

// The processor time of the whole process (all its threads), in
// milliseconds: on a machine busy with other work the wall time of a
// refresh says little, its processor time more.
double processMillis() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// One refresh with the API through the whole path.
void BM_RefreshEndToEnd(benchmark::State& state) {
  const int devices = static_cast<int>(state.range(0));
  bench::RefreshPath path(kServers, devices / kServers);
  double process_ms = 0;
  for (auto _ : state) {
    // The servers' answers arrive in memory of their own, as from a socket;
    // putting them there is the stand-in's work, not the refresh's.
    state.PauseTiming();
    path.stage();
    state.ResumeTiming();
    const double before = processMillis();
    path.refresh();
    process_ms += processMillis() - before;
  }
  const auto& snapshot = path.model().snapshot();
  state.counters["devices"] = snapshot ? static_cast<double>(snapshot->devices.size()) : 0.0;
  state.counters["process_ms"] = process_ms / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RefreshEndToEnd)
    ->Arg(10000)
    ->Arg(50000)
    ->Arg(100000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// A device marked as a favourite in a large tailnet, as the user does it on
// the main thread: the change saved, the snapshot read back from the core
// and handed to the model.
void BM_FavoriteToggled(benchmark::State& state) {
  const int devices = static_cast<int>(state.range(0));
  bench::RefreshPath path(kServers, devices / kServers);
  const std::string key = path.model().snapshot()->devices.at(devices / 2).key;
  for (auto _ : state) {
    device_meta::toggleFavorite(path.model(), key);
    state.PauseTiming();
    drain(); // the table's work over the following turns is not the toggle's
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FavoriteToggled)->Arg(10000)->Arg(100000)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
