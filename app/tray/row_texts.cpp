/*
 * Builds the subtitle and tooltip texts of device rows from a device's fields, joining present
 * parts and dropping empty ones.
 */
#include "tray/row_texts.h"

#include <QStringList>

#include "model/connect_kinds.h"
#include "model/device_display.h"
#include "model/fmt.h"
#include "model/qt_text.h"

namespace tdw::app {
namespace {

// For an online device `group_first` picks a non-empty group over the owner; an offline device
// always shows its last-seen text.
QString subtitle(const bn::Device& device, bool group_first) {
  QStringList parts;
  if (device.ipv4) parts << qs(*device.ipv4);
  if (device.given_name != device.name) parts << qs(device.given_name);
  if (!device.online) {
    parts << lastSeenText(device);
  } else if (group_first && device.meta.group && !device.meta.group->empty()) {
    parts << qs(*device.meta.group);
  } else {
    parts << qs(ownerLabel(device));
  }
  // Empty parts, such as an empty owner label or an empty given name, are dropped so no doubled "
  // · " appears.
  parts.removeAll(QString());
  return parts.join(QStringLiteral(" · "));
}

} // namespace

QString lastSeenText(const bn::Device& device) {
  // A device with no last-seen time reads plainly "Offline".
  if (!device.last_seen) return QStringLiteral("Offline");
  return QStringLiteral("Zuletzt ") + fmt::ago(device.last_seen);
}

QString menuRowSubtitle(const bn::Device& device) { return subtitle(device, true); }

QString quickRowSubtitle(const bn::Device& device) { return subtitle(device, false); }

QString menuRowToolTip(const bn::Device& device, bn::ConnectKind default_action) {
  if (!device.online) return lastSeenText(device);
  // The device's own default action wins over the one passed in.
  const bn::ConnectKind kind = device.meta.default_action.value_or(default_action);
  return QStringLiteral("Klick: ") + qs(kindId(kind)) + QStringLiteral(" verbinden");
}

} // namespace tdw::app
