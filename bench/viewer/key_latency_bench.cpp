// Keystroke latency of the built-in viewer: from a key event handed to the
// viewer's canvas to the RFB key message arriving at the server on loopback
// (so the message has been written). Goal: under 1 ms. The viewer runs on
// the offscreen platform with a real session against a scripted server.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <chrono>
#include <thread>

#include "model/app_model.h"
#include "model/main_thread.h"
#include "viewer/scripted_rfb_server.h"
#include "viewer/viewer_window.h"
#include "viewer/vnc_bridge.h"
#include "viewer/vnc_canvas_view.h"

namespace {

using Clock = std::chrono::steady_clock;

void BM_KeyEventToKeyMessage(benchmark::State& state) {
  tdw::app::testing::ScriptedRfbServer server;
  auto model = tdw::app::AppModel::create({nullptr, "benchmark", nullptr, nullptr});
  tdw::app::ViewerWindow viewer(*model, {"Benchmark", "127.0.0.1", server.port(), {}, {}, "bench"},
                                {tdw::app::coreSessions(), tdw::app::mainThreadExecutor()});
  viewer.show();
  viewer.session().connectSession();
  const tdw::app::VncViewState& shown = viewer.session().state();
  if (!QTest::qWaitFor([&] { return std::holds_alternative<tdw::app::phase::Connected>(shown.phase()); }, 10000)) {
    state.SkipWithError("the viewer did not connect");
    return;
  }
  QWidget& canvas = viewer.canvas();
  std::size_t sent = 0;
  for (auto _ : state) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, 38, 0x61, 0, QStringLiteral("a"));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, 38, 0x61, 0, QStringLiteral("a"));
    const auto start = Clock::now();
    QApplication::sendEvent(&canvas, &press);
    ++sent;
    while (server.keyCount() < sent) std::this_thread::yield();
    const auto end = Clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    QApplication::sendEvent(&canvas, &release);
  }
  viewer.close();
}
BENCHMARK(BM_KeyEventToKeyMessage)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);

} // namespace
