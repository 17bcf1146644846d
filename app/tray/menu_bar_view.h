#pragma once

// The tray window's content (390 × 560): header, search field, the device
// list (or why the start failed), and a footer with the online count, the
// key hint and "Beenden". The user types to find a device, moves the
// selection with the arrow keys and connects with Return (Strg: VNC,
// Alt: web, Umschalt: RDP) or a click. Each time it is shown the field
// takes the keyboard and a refresh without the Headscale API starts.

#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "tray/tray_window_lists.h"

class QLabel;
class QStackedWidget;

namespace tdw::app {

class AppModel;
class KeyField;
class TrayWindowHeader;
class MenuDeviceList;

// The tray window's content (the menu bar window of other desktops).
class MenuBarView final : public QWidget {
  Q_OBJECT
 public:
  explicit MenuBarView(AppModel& model, QWidget* parent = nullptr);

  // The navigable rows and the effective selection, from the current
  // snapshot (pointers valid until it changes).
  std::vector<const bn::Device*> visible() const;
  const bn::Device* selectedDevice() const;
  // The explicit selection.
  const std::optional<std::string>& selected() const { return selected_; }
  QString query() const;

  // ---- parts, for tests
  KeyField* searchField() const { return field_; }
  MenuDeviceList* list() const { return list_; }
  TrayWindowHeader* header() const { return header_; }
  QLabel* countLabel() const { return count_; }
  QLabel* hintLabel() const { return hint_; }
  bool showsErrorState() const;

 signals:
  // Another window of the application is about to open (a popup makes way).
  void windowOpening();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QWidget* makeSearchBox();
  QWidget* makeErrorState(const QString& message);
  // Shows why the start failed, once the model knows.
  void showStartupError();
  QWidget* makeFooter();
  MenuSections sections() const;
  bool offlineRows() const;
  void render();
  void renderFooter();
  void queryChanged();
  void select(std::optional<std::string> key);
  void move(int delta);
  void submit();
  void connectSelected(bn::ConnectKind kind);
  void toggleOffline();

  AppModel& model_;
  std::optional<std::string> selected_;

  TrayWindowHeader* header_;
  KeyField* field_;
  QWidget* clear_;
  QStackedWidget* middle_;
  MenuDeviceList* list_;
  QLabel* count_;
  QLabel* hint_;
};

} // namespace tdw::app
