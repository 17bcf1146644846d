#pragma once

// The main window's toolbar: the title and subtitle of the page shown (a
// Linux window has no subtitle of its own), the connect buttons for the
// selected device, "Aktualisieren" (Ctrl+R), "Details" (Ctrl+Alt+I) and the
// search field bound to the model's search text. Only the search field
// stays while the device list is not shown; hidden buttons take their
// shortcuts with them.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QToolBar>
#include <array>
#include <optional>

#include "tidewell/records.h"

class QAction;
class QLabel;
class QLineEdit;
class QMainWindow;
class QWidget;

namespace tdw::app {

namespace bn = tdw::bindings;
class AppModel;

class MainToolbar final : public QObject {
  Q_OBJECT
 public:
  MainToolbar(AppModel& model, QMainWindow& host, QObject* parent = nullptr);
  ~MainToolbar() override;

  // Shows or hides the device list's buttons.
  void setDeviceItemsShown(bool shown);
  // The page's title and subtitle; an empty title hides both.
  void setTitle(const QString& title, const QString& subtitle);

  QToolBar* bar() const { return bar_; }
  QLineEdit* searchField() const { return search_; }
  QLabel* titleLabel() const { return title_; }
  QLabel* subtitleLabel() const { return subtitle_; }
  // SSH, VNC and Web, in this order.
  QAction* connectAction(bn::ConnectKind kind) const;
  QAction* refreshAction() const { return refresh_; }
  QAction* detailsAction() const { return details_; }

 private:
  void followSelection();

  AppModel& model_;
  QPointer<QToolBar> bar_;
  QAction* title_block_ = nullptr;
  QLabel* title_;
  QLabel* subtitle_;
  std::array<QAction*, 3> connect_{};
  QAction* connect_separator_ = nullptr;
  QAction* refresh_;
  QAction* details_;
  QLineEdit* search_;
  bool device_items_shown_ = true;
  // The selected device as it was when the buttons were last updated.
  std::optional<bn::Device> device_;
};

} // namespace tdw::app
