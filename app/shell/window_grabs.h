#pragma once

// A check for the end-to-end tests: with TDW_DEBUG_GRAB_DIR set, once a
// second every visible window of the application (the viewer, a menu)
// saves its own rendering there as NAME.png, with NAME.geometry holding
// "x y width height" of that rendering on the screen, so that a test can
// compare what the screen shows at that place with what the window drew.
// NAME is the window's object name, else its class name. Without the
// variable nothing is started.

#include <QDir>
#include <QObject>
#include <QTimer>
#include <memory>

class QWidget;

namespace tdw::app {

class WindowGrabs final : public QObject {
  Q_OBJECT
 public:
  // Started only when TDW_DEBUG_GRAB_DIR names a folder; else null.
  static std::unique_ptr<WindowGrabs> fromEnvironment();
  explicit WindowGrabs(const QString& folder);

  // Saves every visible window now.
  void saveAll();

 private:
  void save(QWidget& window);

  QDir folder_;
  QTimer timer_;
};

} // namespace tdw::app
