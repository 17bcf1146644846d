#pragma once

// The main window "Tidewell" (1280 × 760): the File and "Gerät" menus around
// the main view. Closing it only hides it.

#include <QMainWindow>
#include <functional>

namespace tdw::app {

class AppModel;
class DeviceCommands;

class MainWindow final : public QMainWindow {
  Q_OBJECT
 public:
  struct Actions {
    std::function<void()> openQuickConnect;
    std::function<void()> openSettings;
    std::function<void()> quit;
  };
  MainWindow(AppModel& model, Actions actions);

  DeviceCommands& deviceCommands() const { return *device_commands_; }

 private:
  DeviceCommands* device_commands_ = nullptr;
};

} // namespace tdw::app
