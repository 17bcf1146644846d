// The main window with 10,000 devices: a refreshed snapshot applied to the
// device list and the sidebar (rows, selection and place kept, counts,
// tags and users; goal: under 16 ms), and sorting the list by each column
// (goal: under 50 ms).

#include <benchmark/benchmark.h>

#include <QApplication>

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
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond);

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
