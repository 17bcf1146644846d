#pragma once

// The settings window's content with its tabs. (Stand-in until the settings
// window is built.)

#include <QWidget>

namespace tdw::app {

class AppModel;

class SettingsView final : public QWidget {
  Q_OBJECT
 public:
  explicit SettingsView(AppModel& model, QWidget* parent = nullptr);
};

} // namespace tdw::app
