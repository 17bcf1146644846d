/*
 * Carries out parsed URL actions. Admin and device actions need the snapshot, so they are deferred
 * through the model's whenSnapshot. When they run, they check again that the model still exists
 * and that the sender still wants the result. Preview, quick connect and settings actions run at
 * once through the given callbacks. Every action that does run reports an outcome, which the
 * caller turns into an answer.
 */
#include "shell/url_dispatch.h"

#include <QPointer>
#include <QString>

#include "model/app_model.h"
#include "model/qt_text.h"

namespace tdw::app {
namespace {

// Runs `then` now when the model has a snapshot, else once the running or a
// new refresh has ended and its snapshot is shown, so that a URL that starts
// the application acts on the first snapshot.
void withSnapshot(AppModel& model, const std::function<bool()>& stillWanted, std::function<void(AppModel&)> then) {
  QPointer<AppModel> guard(&model);
  model.whenSnapshot([guard, stillWanted, then = std::move(then)] {
    // A missing stillWanted counts as wanted.
    if (guard && (!stillWanted || stillWanted())) then(*guard);
  });
}

void openMain(AppModel& model) {
  if (WindowRouter* router = model.windowRouter()) router->openWindow("main");
}

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
  return qs(a).compare(qs(b), Qt::CaseInsensitive) == 0;
}

const bn::Device* findDevice(const AppModel& model, const std::string& text) {
  // Requires a snapshot; the only caller checks for one first.
  for (const bn::Device& d : model.snapshot()->devices) {
    // The key and the IPv4 address must match exactly, the name and the given name ignoring case;
    // the first match in snapshot order wins.
    if (d.key == text || equalsIgnoringCase(d.name, text) || equalsIgnoringCase(d.given_name, text) ||
        (d.ipv4 && *d.ipv4 == text)) {
      return &d;
    }
  }
  return nullptr;
}

// Why the model has no devices to look in.
std::string whyNoDeviceList(const AppModel& model) {
  // A failed start takes precedence over the last refresh error.
  if (model.startupError()) return "Start fehlgeschlagen: " + *model.startupError();
  return model.lastError().value_or("Unbekannter Fehler");
}

std::optional<QString> toQString(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return qs(*text);
}

} // namespace

void dispatchUrlAction(const UrlAction& action, AppModel& model, const UrlTargets& targets,
                       std::function<void(UrlOutcome)> ran, std::function<bool()> stillWanted) {
  const auto report = [ran = std::move(ran)](UrlOutcome outcome) {
    if (ran) ran(outcome);
  };
  if (const auto* admin = std::get_if<url_action::Admin>(&action)) {
    withSnapshot(model, stillWanted, [admin = *admin, report](AppModel& m) {
      std::optional<std::string> server = admin.server;
      // Without a server in the URL, the first server with an API configured is used. With none,
      // nothing opens, but the action still reports Done.
      if (!server && m.snapshot()) {
        for (const bn::ServerState& s : m.snapshot()->servers) {
          if (s.api_configured) {
            server = s.server_id;
            break;
          }
        }
      }
      if (server) {
        const AdminSection section =
            adminSectionFromRaw(admin.section.value_or(std::string())).value_or(AdminSection::Keys);
        m.setSidebar(SidebarItem(sidebar::Admin{*server, section}));
        openMain(m);
      }
      report(UrlOutcome::done());
    });
    return;
  }
  if (const auto* target = std::get_if<url_action::Device>(&action)) {
    withSnapshot(model, stillWanted, [target = *target, report](AppModel& m) {
      // Without a device text the snapshot is not needed, and the action ends as not found below.
      if (target.device && !m.snapshot()) {
        openMain(m);
        report(UrlOutcome::noDeviceList(whyNoDeviceList(m)));
        return;
      }
      const bn::Device* device = target.device ? findDevice(m, *target.device) : nullptr;
      if (!device) {
        openMain(m);
        report(UrlOutcome::deviceNotFound());
        return;
      }
      // With a kind the device is connected; otherwise the main window opens on the device.
      if (target.kind) {
        m.connect(*device, *target.kind);
      } else {
        m.openMainWindow(device->key);
      }
      report(UrlOutcome::done());
    });
    return;
  }
  if (std::holds_alternative<url_action::PreviewMenu>(action)) {
    if (targets.showPreviewMenu) targets.showPreviewMenu();
  } else if (const auto* quick = std::get_if<url_action::Quick>(&action)) {
    if (targets.showQuickConnect) targets.showQuickConnect(toQString(quick->query));
  } else if (const auto* settings = std::get_if<url_action::Settings>(&action)) {
    if (targets.openSettings) targets.openSettings(toQString(settings->tab));
  }
  report(UrlOutcome::done());
}

} // namespace tdw::app
