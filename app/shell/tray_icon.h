#pragma once

// The tray icon: a click toggles the tray window as a popup, the context
// menu is rebuilt each time it opens. The icon dims while the local client
// reports an error.

#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>
#include <memory>

#include "shell/tray_icon_menu.h"

namespace tdw::app {

class AppModel;
class TrayWindow;

class TrayIcon final : public QObject {
  Q_OBJECT
 public:
  TrayIcon(AppModel& model, TrayIconMenuActions actions, QObject* parent = nullptr);
  ~TrayIcon() override;

  // Whether the desktop has a tray to show the icon in.
  static bool available();
  void show();
  // Shows or hides the tray window next to the icon.
  void togglePopup();
  TrayWindow* popup() const { return popup_.get(); }
  QIcon icon() const { return icon_.icon(); }

 protected:
  // Follows the application palette: the icon is drawn in its text colour.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void updateIcon(bool force = false);

  AppModel& model_;
  TrayIconMenuActions actions_;
  QMenu menu_;
  QSystemTrayIcon icon_;
  std::unique_ptr<TrayWindow> popup_;
  bool dimmed_ = false;
};

} // namespace tdw::app
