#pragma once

// The "Gerät" menu: every per-device action on the main window's selected
// device, with its shortcut. The actions are disabled while no device is
// selected, so their shortcuts do nothing then either.

#include <QMenu>
#include <QObject>
#include <array>

namespace tdw::app {

class AppModel;

class DeviceCommands final : public QObject {
  Q_OBJECT
 public:
  DeviceCommands(AppModel& model, QMenu& menu);

  QAction* favoriteAction() const { return favorite_; }

 private:
  void update();
  void copySshCommand();
  void toggleFavorite();

  AppModel& model_;
  std::array<QAction*, 5> connect_{};
  QAction* copy_ip_ = nullptr;
  QAction* copy_ssh_ = nullptr;
  QAction* favorite_ = nullptr;
  QAction* ping_ = nullptr;
};

} // namespace tdw::app
