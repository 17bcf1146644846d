// The built-in viewer's main thread during a flood from a hostile VNC
// server, and its work after it. The viewer runs as the program runs it, in
// a process of its own on the offscreen platform (the viewer probe of the
// tests, tools/viewer_probe.cpp, with a timer on its main thread); a
// scripted server on loopback greets it with a small screen and, once the
// viewer shows it, sends one of the floods of the test against a hostile
// server (tests/app/viewer/hostile_floods.h): 2,000 size changes in one
// update, three seconds of updates switching between 8K and 4K, or 300
// cursor images of 1024 × 1024. Goals, on every flood:
//
// - longest_gap_ms: the longest time the main thread took to answer its
//   10 ms timer, from the start of the flood until the viewer ends, at most
//   250 ms. The worst of the runs; the time column is their mean.
// - busy_ms: the processor time the viewer spent on its own work (its user
//   time) in the third second after the server stopped, under 100 ms
//   (0.1 s). The worst of the runs; the kernel counts it in steps of 10 ms.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <optional>
#include <thread>

#include "support/vnc_script_server.h"
#include "viewer/hostile_floods.h"
#include "viewer/probe_process.h"

#ifndef TDW_VIEWER_PROBE
#define TDW_VIEWER_PROBE "tdw_viewer_probe"
#endif

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using namespace tdw::app::testing;

// What one flood measured.
struct Flooded {
  long longest_gap_ms = 0;
  long busy_ms = 0;
};

// Floods one viewer; none when it did not connect, the flood did not get
// through or the viewer did not report.
std::optional<Flooded> floodOnce(const Flood& flood) {
  std::promise<void> go;
  std::promise<Clock::time_point> stopped;
  auto go_signal = go.get_future().share();
  tdw::test::RfbScriptServer server([&, go_signal](tdw::test::RfbPeer& peer) {
    peer.accept_none_38(640, 480, "Flut");
    peer.read_setup();
    go_signal.wait();
    flood(peer);
    stopped.set_value(Clock::now());
    peer.wait_closed(120000);
  });
  // Without the offscreen platform's warnings between the results.
  ProbeProcess probe(TDW_VIEWER_PROBE, server.port(), {"QT_LOGGING_RULES=*.warning=false"});
  const bool connected = probe.started() && probe.value("connected", 60s).has_value();
  probe.startMeasuring();
  go.set_value();
  auto stop = stopped.get_future();
  if (!connected || stop.wait_for(120s) != std::future_status::ready) {
    probe.terminate();
    return std::nullopt;
  }
  std::this_thread::sleep_until(stop.get() + 2s);
  const double before = probe.cpuSeconds()[""];
  std::this_thread::sleep_for(1s);
  Flooded result;
  result.busy_ms = std::lround((probe.cpuSeconds()[""] - before) * 1000);
  probe.terminate();
  const std::optional<long> gap = probe.value("longest-gap-ms", 30s);
  if (!gap || !probe.waitForExit(30s) || !server.finish().empty()) return std::nullopt;
  result.longest_gap_ms = *gap;
  return result;
}

void BM_ViewerMainThreadInFlood(benchmark::State& state, const Flood& flood) {
  Flooded worst;
  for (auto _ : state) {
    const std::optional<Flooded> flooded = floodOnce(flood);
    if (!flooded) {
      state.SkipWithError("the viewer did not take the flood");
      return;
    }
    state.SetIterationTime(static_cast<double>(flooded->longest_gap_ms) / 1000);
    worst.longest_gap_ms = std::max(worst.longest_gap_ms, flooded->longest_gap_ms);
    worst.busy_ms = std::max(worst.busy_ms, flooded->busy_ms);
  }
  state.counters["longest_gap_ms"] = static_cast<double>(worst.longest_gap_ms);
  state.counters["busy_ms"] = static_cast<double>(worst.busy_ms);
}

#define FLOOD_BENCH(name, flood)                                                                     \
  BENCHMARK_CAPTURE(BM_ViewerMainThreadInFlood, name, flood)                                         \
      ->UseManualTime()                                                                              \
      ->Iterations(3)                                                                                \
      ->Unit(benchmark::kMillisecond)

FLOOD_BENCH(desktop_sizes_in_one_update, desktopSizesInOneUpdate);
FLOOD_BENCH(alternating_sizes, alternatingSizes);
FLOOD_BENCH(cursor_images, [](tdw::test::RfbPeer& peer) { return cursorImages(peer, 300); });

} // namespace
