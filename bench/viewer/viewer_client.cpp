// The built-in viewer as a program of its own, for the display benchmark:
// one viewer window on HOST:PORT, pixel for pixel, until the connection
// ends. The window is opened the way the application opens one
// (ViewerWindows), so it takes its frames on the picture worker as the
// application's viewers do. No core object: the viewer needs only its
// session.
//
// With REPORT, it counts the paints of the remote screen and appends the
// count to that file on SIGUSR1 ("start N") and SIGUSR2 ("end N"), so the
// benchmark learns how many of the updates it measured were painted.
//
// Usage: tdw_viewer_bench_client HOST PORT [REPORT]

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <atomic>
#include <cstdlib>

#include "model/app_model.h"
#include "viewer/viewer_window.h"
#include "viewer/viewer_windows.h"
#include "viewer/vnc_canvas_view.h"

namespace {

std::atomic<long> g_paints{0};
int g_report = -1;

// Async-signal-safe: a line "<word> <count>\n" written with one write().
void report(const char* word) {
  char line[48];
  int n = 0;
  for (const char* w = word; *w != '\0'; ++w) line[n++] = *w;
  line[n++] = ' ';
  char digits[24];
  int d = 0;
  long value = g_paints.load();
  do {
    digits[d++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  while (d > 0) line[n++] = digits[--d];
  line[n++] = '\n';
  (void)!::write(g_report, line, static_cast<std::size_t>(n));
}

void on_start(int) { report("start"); }
void on_end(int) { report("end"); }

class PaintCounter final : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) g_paints.fetch_add(1);
    return QObject::eventFilter(watched, event);
  }
};

} // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) return 2;
  if (argc == 4) {
    g_report = ::open(argv[3], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (g_report < 0) return 2;
    ::signal(SIGUSR1, on_start);
    ::signal(SIGUSR2, on_end);
  }
  QApplication app(argc, argv);
  auto model = tdw::app::AppModel::create({nullptr, "benchmark", nullptr, nullptr});
  // Opens and connects the window; the session's events come in once the
  // event loop runs.
  tdw::app::ViewerWindows::open("Benchmark", argv[1], static_cast<std::uint16_t>(std::atoi(argv[2])),
                                std::nullopt, std::nullopt, "bench");
  tdw::app::ViewerWindow& viewer = *tdw::app::ViewerWindows::openViewers().front();
  PaintCounter counter;
  viewer.canvas().installEventFilter(&counter);
  viewer.setScaleToFit(false);
  const tdw::app::VncViewState& shown = viewer.session().state();
  QObject::connect(&shown, &tdw::app::VncViewState::phaseChanged, &app, [&shown] {
    if (std::holds_alternative<tdw::app::phase::Disconnected>(shown.phase())) QCoreApplication::quit();
  });
  return QApplication::exec();
}
