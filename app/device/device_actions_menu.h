#pragma once

// Everything that can be done with one device, as menu entries: connect
// with each kind, the device's web links, copy addresses and the SSH
// command, toggle the favourite, ping, install the SSH key, show the device
// in the main window. The entries work on the device as it was when the
// menu was filled; build the menu again for a newer snapshot.

#include <QMenu>

#include "tidewell/records.h"

namespace tdw::app {

namespace bn = tdw::bindings;
class AppModel;

class DeviceActionsMenu final : public QMenu {
  Q_OBJECT
 public:
  DeviceActionsMenu(AppModel& model, const bn::Device& device, QWidget* parent = nullptr);

  // Appends the entries to an existing menu (a context menu, a menu button's menu).
  static void fill(QMenu& menu, AppModel& model, const bn::Device& device);
};

} // namespace tdw::app
