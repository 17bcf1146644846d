#pragma once

// The application: its windows (main window, tray icon with the tray
// window, settings window, menu preview), the hot key, SIGTERM, URL actions
// and activation refreshes, wired to the one model. It is the model's window
// router: the windows open each other through it.

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>
#include <string>

#include "desktop/single_instance.h"
#include "model/window_router.h"

namespace tdw::app {

class AppModel;
class MainWindow;
class SettingsView;
class TermSignal;
class TrayIcon;

class TidewellApp final : public QObject, public WindowRouter {
  Q_OBJECT
 public:
  explicit TidewellApp(AppModel& model, QObject* parent = nullptr);
  ~TidewellApp() override;

  // Launch has finished: SIGTERM, hot key, refresh loop, first window, and
  // the URL the program was started with (none: just start).
  void start(const std::optional<QString>& url);
  // A message from a second launch or from tdw: "open" or a tidewell: URL.
  // The reply is answered once the message has been carried out: a device
  // action whose device is not found is answered DeviceNotFound (and still
  // opens the main window), one without a device list NoDeviceList, a text
  // that is no URL NotDone, every other message Done. An action that waits
  // for the device list is dropped when its sender no longer waits by then.
  void handleMessage(const QString& message, const InstanceReply& reply = {});

  // Opens a window by its identifier ("main").
  void openWindow(const std::string& id) override;
  void openSettingsWindow() override;
  void openViewer(const bindings::outcome::BuiltinVnc& outcome, const std::string& device_key) override;
  void showPreviewMenu();
  void toggleQuickConnect();

  MainWindow* mainWindow() const { return main_.get(); }
  // None until the first turn of the event loop after start().
  TrayIcon* trayIcon() const { return tray_.get(); }

 private:
  void addTrayIcon();

  AppModel& model_;
  std::unique_ptr<MainWindow> main_;
  std::unique_ptr<SettingsView> settings_;
  std::unique_ptr<QWidget> preview_;
  std::unique_ptr<TrayIcon> tray_;
  std::unique_ptr<TermSignal> term_;
};

} // namespace tdw::app
