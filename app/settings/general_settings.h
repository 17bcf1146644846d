#pragma once

// The "Allgemein" pane: start at login, windows in the taskbar, the global
// hot key, the default connect action, notifications for favourites, the
// refresh interval and the installation of the command-line program.
// Reactions run only for changes the user makes, never for the values the
// pane starts with. A change that cannot be stored shows an error toast and
// its control shows the stored value again.

#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;

namespace tdw::app {

class AppModel;
class IntervalStepper;

class GeneralSettings final : public QWidget {
  Q_OBJECT
 public:
  explicit GeneralSettings(AppModel& model, QWidget* parent = nullptr);

  // Replaces the installation of the command-line program (tests).
  void setInstallerForTest(std::function<QString()> install) { install_ = std::move(install); }

 private:
  void showSettings();
  void launchAtLoginClicked(bool on);
  void showInTaskbarClicked(bool show);
  void showStoredHotKey();
  void hotKeyChosen(int index);
  void showHotKeyTaken();
  void notifyFavoritesClicked(bool on);
  void installClicked();

  AppModel& model_;
  std::function<QString()> install_;
  QCheckBox* launch_at_login_;
  QCheckBox* show_in_taskbar_;
  QComboBox* hotkey_;
  QLabel* hotkey_taken_;
  QComboBox* default_action_;
  QCheckBox* notify_favorites_;
  IntervalStepper* interval_;
  QLabel* cli_status_;
};

} // namespace tdw::app
