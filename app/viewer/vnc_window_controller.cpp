/*
 * Keeps one viewer per device key in a process-wide registry that owns every viewer in opening
 * order. open raises the viewer already open for the key, and reconnects it unless it is
 * connected; otherwise it builds a viewer, registers it, ties its close to removal and connects
 * it. A closed viewer leaves the registry and is deleted later. On application quit, or
 * closeAllForTest, every remaining viewer loses its close callback and is destroyed.
 */
#include "viewer/vnc_window_controller.h"

#include <QCoreApplication>
#include <algorithm>
#include <map>
#include <memory>

#include "desktop/taskbar_policy.h"
#include "desktop/window_activation.h"
#include "model/app_model.h"
#include "model/main_thread.h"
#include "viewer/vnc_view_state.h"
#include "viewer/vnc_viewer_controller.h"

namespace tdw::app {
namespace {

struct Registry {
  // Strong references in opening order; removing one releases its viewer.
  std::vector<std::unique_ptr<VncViewerController>> open;
  SessionFactory sessions;
  bindings::Executor post;
  bool quit_hooked = false;
};

Registry& registry() {
  static Registry instance;
  return instance;
}

void destroyAll() {
  // Empties the registry before destruction, and the cleared callbacks keep a dying viewer from
  // calling remove() on the list being destroyed.
  auto viewers = std::move(registry().open);
  registry().open.clear();
  for (auto& viewer : viewers) viewer->setOnClose(nullptr);
  viewers.clear();
}

// The viewers go before the application object does.
void hookQuit() {
  Registry& r = registry();
  // Hooks only once, and only once an application object exists; before that each open tries
  // again.
  if (r.quit_hooked || !QCoreApplication::instance()) return;
  r.quit_hooked = true;
  QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] { destroyAll(); });
}

void remove(VncViewerController* viewer) {
  auto& open = registry().open;
  const auto it = std::find_if(open.begin(), open.end(), [viewer](const auto& v) { return v.get() == viewer; });
  if (it == open.end()) return;
  // The viewer is still inside its close handling: delete it afterwards.
  it->release()->deleteLater();
  // The released pointer leaves an empty entry, so erasing it deletes nothing.
  open.erase(it);
}

} // namespace

void VncWindowController::open(const std::string& title, const std::string& host, std::uint16_t port,
                               const std::optional<std::string>& username,
                               const std::optional<std::string>& password, const std::string& device_key) {
  hookQuit();
  Registry& r = registry();
  for (const auto& viewer : r.open) {
    if (viewer->deviceKey() != device_key) continue;
    bringToFront(*viewer);
    if (!std::holds_alternative<phase::Connected>(viewer->state().phase())) viewer->reconnect();
    return;
  }

  // Wiring set by setWiringForTest wins; an empty factory or executor falls back to the core
  // sessions or the main-thread executor.
  VncViewerController::Wiring wiring{r.sessions ? r.sessions : coreSessions(),
                                     r.post ? r.post : mainThreadExecutor()};
  auto viewer = std::make_unique<VncViewerController>(
      AppModel::shared(), VncViewerController::Target{title, host, port, username, password, device_key},
      std::move(wiring));
  VncViewerController* raw = viewer.get();
  r.open.push_back(std::move(viewer));
  // The raw pointer stays valid while the registry owns the viewer.
  raw->setOnClose([raw] { remove(raw); });
  TaskbarPolicy::shared().follow(*raw);
  bringToFront(*raw);
  raw->connectSession();
}

std::vector<VncViewerController*> VncWindowController::openViewers() {
  std::vector<VncViewerController*> out;
  for (const auto& viewer : registry().open) out.push_back(viewer.get());
  return out;
}

void VncWindowController::setWiringForTest(SessionFactory sessions, bindings::Executor post) {
  registry().sessions = std::move(sessions);
  registry().post = std::move(post);
}

void VncWindowController::closeAllForTest() { destroyAll(); }

} // namespace tdw::app
