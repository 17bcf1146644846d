// The application model taking in a refreshed 10,000-device snapshot: the
// notification diff against the last online states, the comparison with the
// current snapshot and the assignment (goal: under 5 ms).

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "model/app_model.h"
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
BENCHMARK(BM_ApplyRefreshedSnapshot)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
