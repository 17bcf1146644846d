#pragma once

// The menu-bar window shown as a frameless popup under the tray icon.
// (Stand-in until the tray window is built.)

#include <QRect>
#include <QWidget>

namespace tdw::app {

class AppModel;

class MenuBarPopup final : public QWidget {
  Q_OBJECT
 public:
  explicit MenuBarPopup(AppModel& model, QWidget* parent = nullptr);
  // Shows the popup next to `anchor` (the tray icon's geometry; empty when
  // the tray host does not tell), or hides it when it is shown.
  void toggle(const QRect& anchor);
};

} // namespace tdw::app
