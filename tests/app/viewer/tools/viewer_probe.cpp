// The built-in viewer as the program runs it, for the tests against a
// hostile VNC server: the real viewer window opened through the registry,
// with the core's sessions, its events handed to the main thread, and
// SIGTERM handled as the program handles it. The model has no core (a viewer
// needs none). A timer on the main thread measures how long the thread was
// away at a time, from the moment a line arrives on standard input (the
// server starts its flood) until SIGTERM; starting up and showing the
// greeting's screen do not count.
//
// Usage: tdw_viewer_probe PORT
// Short memory, from the start, when the environment asks for it:
//   TDW_PROBE_MAPPED_LIMIT=BYTES      anonymous mappings fail once they would
//                                     pass that many bytes, as in a capped
//                                     address space (tools/map_limit.h)
//   TDW_PROBE_NO_PICTURE_FROM=PIXELS  no picture of that many pixels and more
//                                     can be made
// Standard output, one line each:
//   connected RSS_KB      the viewer shows the remote screen; the resident
//                         memory (VmRSS) at that moment
//   ended TEXT            the session has ended, with TEXT on its card
//   longest-gap-ms N      after SIGTERM: the longest time between two ticks
//                         of the timer since the line on standard input
//   peak-kb N             the peak resident memory of the process (VmHWM)
//   picture W H           the size of the viewer's remote screen at the end
// The exit status is the event loop's.

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

#include "desktop/term_signal.h"
#include "model/app_model.h"
#include "model/clock.h"
#include "model/notifier.h"
#include "viewer/viewer_window.h"
#include "viewer/viewer_windows.h"
#include "viewer/picture_memory.h"
#include "viewer/vnc_canvas_view.h"
#include "map_limit.h"

namespace {

class SilentNotifier final : public tdw::app::Notifier {
 public:
  void post(const std::string&, const std::string&, const std::string&) override {}
};

// A field of /proc/self/status in kB ("VmRSS", "VmHWM").
long statusKb(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  }
  return -1;
}

// The number in an environment variable, 0 when it is not set.
std::size_t fromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::stoull(value) : 0;
}

void say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
  using namespace tdw::app;
  if (argc != 2) return 2;
  const int port = std::stoi(argv[1]);
  probe::limitMappedBytes(fromEnvironment("TDW_PROBE_MAPPED_LIMIT"));
  PictureMemory::failFromForTest(fromEnvironment("TDW_PROBE_NO_PICTURE_FROM"));
  QApplication::setOrganizationName(QStringLiteral("Tidewell"));
  QApplication::setApplicationName(QStringLiteral("Tidewell"));
  QApplication app(argc, argv);
  app.setQuitOnLastWindowClosed(false);
  TermSignal term;
  const auto model = AppModel::create(AppModel::Parts{nullptr, std::string("Kein Kern im Messprogramm"), systemClock(),
                                                      std::make_shared<SilentNotifier>()});

  ViewerWindows::open("Flut", "127.0.0.1", static_cast<std::uint16_t>(port), std::nullopt, std::nullopt, "probe/1");
  const QPointer<ViewerWindow> viewer = ViewerWindows::openViewers().front();

  QElapsedTimer clock;
  clock.start();
  qint64 last_tick = 0;
  qint64 longest_gap = 0;
  bool connected = false;
  bool measuring = false;
  QSocketNotifier flood(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&flood, &QSocketNotifier::activated, [&] {
    char line[64];
    if (::read(STDIN_FILENO, line, sizeof line) <= 0) flood.setEnabled(false);
    if (!measuring) last_tick = clock.elapsed();
    measuring = true;
  });
  QSize picture;
  bool ended = false;
  QTimer tick;
  tick.setTimerType(Qt::PreciseTimer);
  tick.setInterval(10);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    const qint64 now = clock.elapsed();
    if (measuring) longest_gap = std::max(longest_gap, now - last_tick);
    last_tick = now;
    if (!viewer) return;
    picture = viewer->canvas().fbSize();
    if (const auto* gone = std::get_if<phase::Disconnected>(&viewer->session().state().phase()); gone && !ended) {
      ended = true;
      say("ended " + gone->reason.toStdString());
    }
    if (!connected && std::holds_alternative<phase::Connected>(viewer->session().state().phase())) {
      connected = true;
      say("connected " + std::to_string(statusKb("VmRSS")));
    }
  });
  tick.start();

  const int status = QApplication::exec();
  say("longest-gap-ms " + std::to_string(longest_gap));
  say("peak-kb " + std::to_string(statusKb("VmHWM")));
  say("picture " + std::to_string(picture.width()) + " " + std::to_string(picture.height()));
  return status;
}
