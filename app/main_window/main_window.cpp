/*
 * Sets up the main window: its title, object name and default size, and a File menu whose three
 * entries call the caller's callbacks. It also adds a device menu filled by DeviceCommands and
 * makes a MainView, which adds its toolbar to this window, the central widget.
 */
#include "main_window/main_window.h"

#include <QMenuBar>

#include "main_window/device_commands.h"
#include "main_window/main_view.h"
#include "model/app_model.h"

namespace tdw::app {

MainWindow::MainWindow(AppModel& model, Actions actions) {
  setWindowTitle(QStringLiteral("Tidewell"));
  setObjectName(QStringLiteral("mainWindow"));
  resize(1280, 760);

  QMenu* file = menuBar()->addMenu(QStringLiteral("&Datei"));
  QAction* quick = file->addAction(QStringLiteral("Schnellverbindung …"));
  quick->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
  // Each callback is copied into its lambda and checked before the call, so an empty std::function
  // in Actions leaves its menu entry doing nothing.
  connect(quick, &QAction::triggered, this, [open = actions.openQuickConnect] { if (open) open(); });
  QAction* settings = file->addAction(QStringLiteral("Einstellungen …"));
  settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
  connect(settings, &QAction::triggered, this, [open = actions.openSettings] { if (open) open(); });
  file->addSeparator();
  QAction* quit = file->addAction(QStringLiteral("Beenden"));
  quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  connect(quit, &QAction::triggered, this, [quit_app = actions.quit] { if (quit_app) quit_app(); });

  QMenu* device = menuBar()->addMenu(QStringLiteral("&Gerät"));
  // Kept for deviceCommands(), which dereferences it without a check.
  device_commands_ = new DeviceCommands(model, *device);

  setCentralWidget(new MainView(model, *this, this));
}

} // namespace tdw::app
