#pragma once

// The "Verbindungen" pane: the terminal and options of SSH, what opens a VNC
// connection and the built-in viewer's defaults, the probed ports and the
// path of the tailscale program. Every control stores its field of the
// core's settings at once through the settings save rule, except the port
// list, which is stored when Return is pressed in it or the pane leaves the
// screen.

#include <QWidget>

#include "settings/vnc_app_chooser.h"

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;

namespace tdw::app {

class AppModel;

class ConnectionSettings final : public QWidget {
  Q_OBJECT
 public:
  explicit ConnectionSettings(AppModel& model, QWidget* parent = nullptr);

  // Replaces the file dialog of "Wählen …" (tests).
  void setAppChooserForTest(AppChooser chooser) { choose_app_ = std::move(chooser); }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void showSettings();
  void showCliPlaceholder();
  void savePorts();
  void chooseApp();

  AppModel& model_;
  AppChooser choose_app_;
  QFormLayout* ssh_form_;
  QFormLayout* vnc_form_;
  QComboBox* terminal_;
  QLineEdit* custom_command_;
  QLineEdit* ssh_user_;
  QLineEdit* ssh_args_;
  QCheckBox* accept_host_keys_;
  QComboBox* vnc_handler_;
  QWidget* app_row_;
  QLabel* app_name_;
  QComboBox* quality_;
  QCheckBox* scale_to_fit_;
  QCheckBox* command_as_ctrl_;
  QLineEdit* ports_;
  QLineEdit* tailscale_path_;
};

} // namespace tdw::app
