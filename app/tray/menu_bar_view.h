#pragma once

// The menu-bar window's content (390 × 560). (Stand-in until the tray
// window is built.)

#include <QWidget>

namespace tdw::app {

class AppModel;

class MenuBarView final : public QWidget {
  Q_OBJECT
 public:
  explicit MenuBarView(AppModel& model, QWidget* parent = nullptr);
};

} // namespace tdw::app
