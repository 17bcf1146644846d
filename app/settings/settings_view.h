#pragma once

// The settings window's content: the tabs "Allgemein", "Server",
// "Verbindungen", "Zugangsdaten" and "Info". The tab shown is kept in the
// user default "settingsTab", so the window opens on the tab last shown,
// also after a restart, and others open it on a tab by storing its tag
// there first. The window is 640 wide; its height follows the pane shown.

#include <QWidget>
#include <string_view>

class QStackedWidget;
class QTabBar;

namespace tdw::app {

class AppModel;

class SettingsView final : public QWidget {
  Q_OBJECT
 public:
  explicit SettingsView(AppModel& model, QWidget* parent = nullptr);

  // Shows the tab stored under "settingsTab" ("general" when it names none).
  void showStoredTab();

  QTabBar* tabBar() const { return tab_bar_; }
  QWidget* currentPane() const;

  // The tags of the tabs, in tab order.
  static std::string_view tag(int index);
  static int indexOf(std::string_view tag);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void fitToTab(int index);

  QTabBar* tab_bar_;
  QStackedWidget* panes_;
};

} // namespace tdw::app
