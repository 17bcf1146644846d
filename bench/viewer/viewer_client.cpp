// The built-in viewer as a program of its own, for the display benchmark:
// one viewer window on HOST:PORT, pixel for pixel, until the connection
// ends. No core object: the viewer needs only its session.
//
// Usage: tdw_viewer_bench_client HOST PORT

#include <QApplication>
#include <QTimer>
#include <cstdlib>

#include "model/app_model.h"
#include "model/main_thread.h"
#include "viewer/vnc_bridge.h"
#include "viewer/vnc_viewer_controller.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  QApplication app(argc, argv);
  auto model = tdw::app::AppModel::create({nullptr, "benchmark", nullptr, nullptr});
  tdw::app::VncViewerController viewer(
      *model, {"Benchmark", argv[1], static_cast<std::uint16_t>(std::atoi(argv[2])), std::nullopt, std::nullopt, "bench"},
      {tdw::app::coreSessions(), tdw::app::mainThreadExecutor()});
  viewer.setScaleToFit(false);
  viewer.show();
  viewer.connectSession();
  QObject::connect(&viewer.state(), &tdw::app::VncViewState::phaseChanged, &app, [&viewer] {
    if (std::holds_alternative<tdw::app::phase::Disconnected>(viewer.state().phase())) QCoreApplication::quit();
  });
  return QApplication::exec();
}
