/*
 * Fills any QMenu with actions on one device. Each action captures the parts of the snapshot it
 * needs by value. addEntry wraps every action so it runs only while the AppModel still exists. The
 * snapshot decides the enabled states, the web links, the copy entries present and the favourite
 * label and icon.
 */
#include "device/device_actions_menu.h"

#include <QPointer>

#include "model/app_model.h"
#include "model/connect_kinds.h"
#include "model/device_meta_ops.h"
#include "model/menu_text.h"
#include "model/qt_text.h"
#include "model/symbols.h"

namespace tdw::app {
namespace {

// Adds an entry whose action runs with the model, when it still exists.
template <class F>
QAction* addEntry(QMenu& menu, AppModel& model, const QString& text, std::string_view symbol, F action) {
  // An empty symbol adds the entry without an icon.
  QAction* entry = symbol.empty() ? menu.addAction(text) : menu.addAction(symbolIcon(symbol), text);
  // The entry is the connection context, so the handler goes with the action; the QPointer turns
  // null if the model is destroyed first, and the click then does nothing.
  QObject::connect(entry, &QAction::triggered, entry, [guard = QPointer<AppModel>(&model), action] {
    if (guard) action(*guard);
  });
  return entry;
}

QString connectLabel(ConnectKind kind) {
  if (kind == ConnectKind::Web) return QStringLiteral("Im Browser öffnen");
  // Every kind but Web reads as its id plus " verbinden".
  return qs(kindId(kind)) + QStringLiteral(" verbinden");
}

} // namespace

DeviceActionsMenu::DeviceActionsMenu(AppModel& model, const bn::Device& device, QWidget* parent)
    : QMenu(parent) {
  fill(*this, model, device);
}

void DeviceActionsMenu::fill(QMenu& menu, AppModel& model, const bn::Device& device) {
  const bool offline = !device.online;

  for (ConnectKind kind : kConnectKinds) {
    QAction* entry = addEntry(menu, model, connectLabel(kind), kindSymbol(kind),
                              [device, kind](AppModel& m) { m.connect(device, kind); });
    // Web stays enabled for an offline device; every other kind needs the device online.
    entry->setEnabled(kind == ConnectKind::Web || !offline);
  }
  if (!device.meta.web_links.empty()) {
    QMenu* links = menu.addMenu(QStringLiteral("Web-Links"));
    for (const bn::WebLink& link : device.meta.web_links) {
      // A link without a title is listed under its URL.
      const std::string& text = link.title.empty() ? link.url : link.title;
      addEntry(*links, model, menuText(qs(text)), {}, [device, url = link.url](AppModel& m) {
        // The link's URL goes in the third ConnectOptions field, with the first two left empty.
        m.connect(device, ConnectKind::Web, bn::ConnectOptions{std::nullopt, std::nullopt, url});
      });
    }
  }
  menu.addSeparator();

  QMenu* copy = menu.addMenu(QStringLiteral("Kopieren"));
  if (device.ipv4) {
    // Only the IPv4 entry shows the address in its label.
    addEntry(*copy, model, QStringLiteral("IPv4 ") + menuText(qs(*device.ipv4)), {},
             [ip = *device.ipv4](AppModel& m) { m.copy(ip, "IP"); });
  }
  if (device.ipv6) {
    addEntry(*copy, model, QStringLiteral("IPv6"), {},
             [ip = *device.ipv6](AppModel& m) { m.copy(ip, "IPv6"); });
  }
  if (!device.dns_name.empty()) {
    addEntry(*copy, model, QStringLiteral("DNS-Name"), {},
             [dns = device.dns_name](AppModel& m) { m.copy(dns, "DNS-Name"); });
  }
  // The SSH command entry is always present and works by device key.
  addEntry(*copy, model, QStringLiteral("SSH-Befehl"), {},
           [key = device.key](AppModel& m) { device_meta::copySshCommand(m, key); });

  const bool favorite = device.meta.favorite;
  addEntry(menu, model, favorite ? QStringLiteral("Aus Favoriten entfernen") : QStringLiteral("Zu Favoriten"),
           favorite ? "star.slash" : "star", [key = device.key](AppModel& m) { device_meta::toggleFavorite(m, key); });
  // Ping and installing the SSH key are disabled offline, like the connect entries.
  addEntry(menu, model, QStringLiteral("Ping"), {}, [device](AppModel& m) { m.ping(device); })
      ->setEnabled(!offline);
  addEntry(menu, model, QStringLiteral("SSH-Schlüssel hinterlegen …"), {},
           [device](AppModel& m) { m.copySSHKey(device); })
      ->setEnabled(!offline);
  menu.addSeparator();
  addEntry(menu, model, QStringLiteral("Im Hauptfenster zeigen"), {},
           [key = device.key](AppModel& m) { m.openMainWindow(key); });
}

} // namespace tdw::app
