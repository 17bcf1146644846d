// The tray window and the quick-connect panel compute their lists anew on
// every key press and every refresh, without a cache. Goals for 1,000
// devices: the quick ranking and the tray's sections each under 2 ms; the
// tray window taking in a refresh in which a few devices changed, and a
// key press that narrows the list to a few devices and widens it again,
// each under 30 ms.

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "model/app_model.h"
#include "support/fake_core.h"
#include "tray/key_field.h"
#include "tray/menu_bar_view.h"
#include "tray/quick_connect_rules.h"
#include "tray/tray_window_lists.h"

namespace {

using namespace tdw::app;
using tdw::app::testing::FakeCore;

bn::Snapshot snapshot(int devices, int round) {
  bn::Snapshot s;
  s.devices.reserve(static_cast<std::size_t>(devices));
  for (int i = 0; i < devices; ++i) {
    bn::Device d;
    d.key = "hs/" + std::to_string(i);
    d.server_id = "hs";
    d.name = "host-" + std::to_string(i);
    d.given_name = d.name;
    d.hostname = d.name;
    d.dns_name = d.name + ".tail.example.";
    d.ipv4 = "100.64." + std::to_string(i / 256) + "." + std::to_string(i % 256);
    d.os = (i % 2) ? "linux" : "windows";
    d.user = "alice";
    d.online = (i % 3) != 0 && (i % 100) != round % 100; // one in a hundred goes offline per round
    d.meta.favorite = (i % 50) == 0;
    d.open_ports = {{22, "SSH", true, 3}, {443, "HTTPS", true, 5}};
    s.devices.push_back(std::move(d));
  }
  return s;
}

std::vector<std::string> recentKeys() {
  std::vector<std::string> keys;
  for (int i = 0; i < 20; ++i) keys.push_back("hs/" + std::to_string(i * 37));
  return keys;
}

void BM_QuickResults(benchmark::State& state) {
  const std::optional<bn::Snapshot> devices = snapshot(static_cast<int>(state.range(0)), 0);
  const std::vector<std::string> recents = recentKeys();
  const char* query = state.range(1) ? "host-1" : "";
  for (auto _ : state) benchmark::DoNotOptimize(quickResults(devices, query, recents));
}
BENCHMARK(BM_QuickResults)->Args({1000, 1})->Args({1000, 0})->Unit(benchmark::kMillisecond);

void BM_MenuSections(benchmark::State& state) {
  const std::optional<bn::Snapshot> devices = snapshot(static_cast<int>(state.range(0)), 0);
  const char* query = state.range(1) ? "host-1" : "";
  for (auto _ : state) benchmark::DoNotOptimize(menuSections(devices, query));
}
BENCHMARK(BM_MenuSections)->Args({1000, 1})->Args({1000, 0})->Unit(benchmark::kMillisecond);

void BM_MenuViewTakesARefresh(benchmark::State& state) {
  auto model = AppModel::create({std::make_unique<FakeCore>(), std::nullopt, nullptr, nullptr});
  const int count = static_cast<int>(state.range(0));
  const bn::Snapshot rounds[2] = {snapshot(count, 1), snapshot(count, 2)};
  model->setSnapshot(rounds[0]);
  MenuBarView view(*model);
  view.show();
  QCoreApplication::processEvents();
  int turn = 1;
  for (auto _ : state) {
    model->setSnapshot(rounds[turn++ % 2]);
    QCoreApplication::processEvents();
  }
}
BENCHMARK(BM_MenuViewTakesARefresh)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_MenuViewTakesAKeyPress(benchmark::State& state) {
  auto model = AppModel::create({std::make_unique<FakeCore>(), std::nullopt, nullptr, nullptr});
  model->setSnapshot(snapshot(static_cast<int>(state.range(0)), 0));
  MenuBarView view(*model);
  view.show();
  QCoreApplication::processEvents();
  int turn = 0;
  for (auto _ : state) {
    view.searchField()->setText(turn++ % 2 ? QString() : QStringLiteral("host-12"));
    QCoreApplication::processEvents();
  }
}
BENCHMARK(BM_MenuViewTakesAKeyPress)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace
