// The main window with 10,000 devices: a refreshed snapshot applied to the
// device list and the sidebar (rows, selection and place kept, counts,
// tags and users; goal: under 16 ms), and sorting the list by each column
// (goal: under 50 ms). With up to 100,000 devices: a refreshed snapshot
// taken in through the model's refresh, turn by turn of the event loop
// until the list shows it (goal: no turn over 16 ms).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <ctime>
#include <vector>

#include "main_window/device_table_model.h"
#include "main_window/device_table_view.h"
#include "main_window/sidebar_view.h"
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
    const std::string server = (i % 2) ? "hs" : "lab";
    d.key = server + "/" + std::to_string(i);
    d.server_id = server;
    d.node_id = static_cast<std::uint64_t>(i);
    d.name = "host-" + std::to_string((i * 7919) % devices);
    d.given_name = d.name;
    d.hostname = d.name;
    d.dns_name = d.name + ".tail.example.";
    d.ipv4 = "100.64." + std::to_string(i / 256) + "." + std::to_string(i % 256);
    d.os = "linux";
    d.user = "user-" + std::to_string(i % 50);
    if (i % 3 == 0) d.tags = {"tag:group-" + std::to_string(i % 40)};
    d.online = ((i % 3) == 0) != flip;
    d.last_seen = 1'800'000'000 - i;
    d.meta.favorite = (i % 25) == 0;
    d.open_ports = {{22, "SSH", true, 3}, {443, "HTTPS", true, 5}};
    snapshot.devices.push_back(std::move(d));
  }
  for (const char* id : {"hs", "lab"}) {
    bn::ServerState s;
    s.server_id = id;
    s.name = id;
    s.url = std::string("https://") + id + ".example";
    s.api_configured = true;
    s.api_ok = true;
    s.device_count = static_cast<std::uint32_t>(devices / 2);
    snapshot.servers.push_back(s);
  }
  return snapshot;
}

struct Views {
  explicit Views(AppModel& model) : table(model), sidebar(model) {
    table.resize(900, 700);
    sidebar.resize(240, 700);
    table.show();
    sidebar.show();
  }
  DeviceTableView table;
  SidebarView sidebar;
};

void BM_ApplySnapshotToListAndSidebar(benchmark::State& state) {
  auto model = AppModel::create({std::make_unique<FakeCore>(), std::nullopt, nullptr, nullptr});
  const int count = static_cast<int>(state.range(0));
  const bn::Snapshot snapshots[2] = {bigSnapshot(count, false), bigSnapshot(count, true)};
  Views views(*model);
  model->setSnapshot(snapshots[1]);
  model->setSelection(snapshots[0].devices[static_cast<std::size_t>(count / 2)].key);
  QApplication::processEvents();
  int turn = 0;
  for (auto _ : state) {
    state.PauseTiming();
    bn::Snapshot next = snapshots[turn++ % 2];
    state.ResumeTiming();
    model->setSnapshot(std::move(next));
    // With a second argument of 1, the views' posted work too: their delayed
    // layouts and the repaint of the window.
    if (state.range(1) != 0) QApplication::processEvents();
  }
  state.SetLabel(state.range(1) != 0 ? "with layout and repaint" : "model update, selection, counts");
}
BENCHMARK(BM_ApplySnapshotToListAndSidebar)
    ->Args({1000, 0})
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Unit(benchmark::kMillisecond);

// The refresh's completion taken in by the model (read over several turns
// for a large tailnet, then shown: the sidebar, the toolbar and the
// inspector follow at once) and every turn of the event loop until the list
// shows the new rows, the turn that paints them included. The time is the
// whole; the counters: longest_turn_ms, the longest turn of a refresh (the
// median over the refreshes measured: other programs on the machine can
// hold up a turn now and then), longest_turn_cpu_ms the same in processor
// time of the main thread, worst_turn_ms the longest turn of all, and turns
// how many a refresh took.
double threadMillis() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0.0 : values[values.size() / 2];
}

void BM_TurnsWhileASnapshotArrives(benchmark::State& state) {
  auto fake = std::make_unique<FakeCore>();
  FakeCore& core = *fake;
  auto model = AppModel::create({std::move(fake), std::nullopt, nullptr, nullptr});
  const int count = static_cast<int>(state.range(0));
  const bn::Snapshot snapshots[2] = {bigSnapshot(count, false), bigSnapshot(count, true)};
  Views views(*model);
  model->setSnapshot(snapshots[1]);
  model->setSelection(snapshots[0].devices[static_cast<std::size_t>(count / 2)].key);
  while (model->applying() || views.table.reloading()) QApplication::processEvents();
  QApplication::processEvents();
  int turn = 0;
  std::vector<double> longest;
  std::vector<double> longest_cpu;
  std::size_t turns = 0;
  for (auto _ : state) {
    state.PauseTiming();
    model->refresh(false);
    core.refreshes.take().succeed(snapshots[turn++ % 2]);
    state.ResumeTiming();
    double wall = 0;
    double cpu = 0;
    const auto one_turn = [&] {
      QElapsedTimer clock;
      clock.start();
      const double cpu_before = threadMillis();
      QApplication::processEvents();
      wall = std::max(wall, static_cast<double>(clock.nsecsElapsed()) / 1e6);
      cpu = std::max(cpu, threadMillis() - cpu_before);
      ++turns;
    };
    // The first turn delivers the completion; the model and the list
    // follow in turns of their own, and one more turn paints.
    bool delivered = false;
    while (!delivered || model->applying() || views.table.reloading()) {
      one_turn();
      delivered = delivered || !model->isRefreshing();
    }
    one_turn();
    longest.push_back(wall);
    longest_cpu.push_back(cpu);
  }
  state.counters["longest_turn_ms"] = median(longest);
  state.counters["longest_turn_cpu_ms"] = median(longest_cpu);
  state.counters["worst_turn_ms"] = *std::max_element(longest.begin(), longest.end());
  state.counters["turns"] = static_cast<double>(turns) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TurnsWhileASnapshotArrives)->Arg(10000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_SortListByColumn(benchmark::State& state) {
  auto model = AppModel::create({std::make_unique<FakeCore>(), std::nullopt, nullptr, nullptr});
  model->setSnapshot(bigSnapshot(10000, false));
  DeviceTableView table(*model);
  table.resize(900, 700);
  table.show();
  const auto column = static_cast<TableColumn>(state.range(0));
  for (auto _ : state) table.clickHeader(column);
  state.SetLabel(DeviceTableModel::columnTitle(column).toStdString());
}
BENCHMARK(BM_SortListByColumn)
    ->Arg(static_cast<int>(TableColumn::Name))
    ->Arg(static_cast<int>(TableColumn::IP))
    ->Arg(static_cast<int>(TableColumn::Owner))
    ->Arg(static_cast<int>(TableColumn::Status))
    ->Unit(benchmark::kMillisecond);

} // namespace
