/*
 * Keeps the open viewer windows in one process-wide registry, owning each window and finding the
 * window for a device key. Opening either raises the device's window or builds a new one with the
 * core's or a test's wiring and connects it. A window's close action removes its entry and deletes
 * it later, and the application's aboutToQuit signal destroys every window still open before the
 * application object goes.
 */
#include "viewer/viewer_windows.h"

#include <QCoreApplication>
#include <algorithm>
#include <map>
#include <memory>

#include "desktop/taskbar_policy.h"
#include "desktop/window_activation.h"
#include "model/app_model.h"
#include "model/main_thread.h"
#include "viewer/picture_worker.h"
#include "viewer/vnc_view_state.h"
#include "viewer/viewer_window.h"

namespace tdw::app {
namespace {

// The process-wide state; the wiring fields are set only by tests.
struct Registry {
  // Strong references in opening order; removing one releases its viewer.
  std::vector<std::unique_ptr<ViewerWindow>> open;
  SessionFactory sessions;
  bindings::Executor post;
  bool quit_hooked = false;
};

Registry& registry() {
  static Registry instance;
  return instance;
}

void destroyAll() {
  // The list is moved out first, so the registry is empty while the windows are destroyed.
  auto viewers = std::move(registry().open);
  registry().open.clear();
  // Each close action is cleared so that no window can call remove() on the registry during its
  // teardown.
  for (auto& viewer : viewers) viewer->setOnClose(nullptr);
  viewers.clear();
}

// The viewers go before the application object does.
void hookQuit() {
  Registry& r = registry();
  // Hooked once, and only once an application object exists; before that, open() tries again next
  // time.
  if (r.quit_hooked || !QCoreApplication::instance()) return;
  r.quit_hooked = true;
  QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] { destroyAll(); });
}

void remove(ViewerWindow* viewer) {
  auto& open = registry().open;
  const auto it = std::find_if(open.begin(), open.end(), [viewer](const auto& v) { return v.get() == viewer; });
  if (it == open.end()) return;
  // The viewer is still inside its close handling: delete it afterwards.
  it->release()->deleteLater();
  open.erase(it);
}

} // namespace

void ViewerWindows::open(const std::string& title, const std::string& host, std::uint16_t port,
                         const std::optional<std::string>& username, const std::optional<std::string>& password,
                         const std::string& device_key) {
  hookQuit();
  Registry& r = registry();
  for (const auto& viewer : r.open) {
    ViewerSession& session = viewer->session();
    // Another device's viewer is skipped.
    if (session.deviceKey() != device_key) continue;
    bringToFront(*viewer);
    // An already connected viewer is only raised; any other phase connects it again.
    if (!std::holds_alternative<phase::Connected>(session.state().phase())) session.reconnect();
    return;
  }

  // The test's wiring wins where it is set; otherwise the core's sessions and the main thread are
  // used.
  ViewerSession::Wiring wiring{r.sessions ? r.sessions : coreSessions(), r.post ? r.post : mainThreadExecutor()};
  // Sessions given for a test record on the main thread only.
  if (!r.sessions) wiring.pictures = pictureWorker();
  auto viewer = std::make_unique<ViewerWindow>(
      AppModel::shared(), ViewerSession::Target{title, host, port, username, password, device_key},
      std::move(wiring));
  ViewerWindow* raw = viewer.get();
  r.open.push_back(std::move(viewer));
  // The close action removes this very window from the registry.
  raw->setOnClose([raw] { remove(raw); });
  TaskbarPolicy::shared().follow(*raw);
  bringToFront(*raw);
  // The new window connects only after it is registered and in front.
  raw->session().connectSession();
}

std::vector<ViewerWindow*> ViewerWindows::openViewers() {
  std::vector<ViewerWindow*> out;
  for (const auto& viewer : registry().open) out.push_back(viewer.get());
  return out;
}

void ViewerWindows::setWiringForTest(SessionFactory sessions, bindings::Executor post) {
  registry().sessions = std::move(sessions);
  registry().post = std::move(post);
}

void ViewerWindows::closeAllForTest() { destroyAll(); }

} // namespace tdw::app
