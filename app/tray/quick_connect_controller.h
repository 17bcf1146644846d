#pragma once

// The one owner of the quick-connect panel: it makes the panel on first
// use, shows it on the screen under the pointer with a fresh state (and the
// given search text), and hides it when it loses the keyboard. The panel is
// a frameless tool window above other windows; hiding keeps it for the next
// show.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

#include "tray/quick_connect_state.h"

namespace tdw::app {

class AppModel;
class QuickConnectView;

// The panel window: it takes the keyboard when shown and hides itself when
// another window takes it, but not for a deactivation that comes before
// its own first activation.
class QuickConnectPanel final : public QWidget {
  Q_OBJECT
 public:
  QuickConnectPanel(AppModel& model, QuickConnectState& state, bool rounded);
  QuickConnectView* view() const { return view_; }
  // Places the panel's card as the 640 × 470 panel frame `frame` would hold it.
  void place(const QRect& frame);

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  QuickConnectView* view_;
  bool rounded_;
  bool activated_ = false;
};

class QuickConnectController final {
 public:
  static QuickConnectController& shared();
  // Creates the panel on first use, places it under the pointer, resets its
  // state, sets the query when one is given, shows it with the keyboard and
  // starts a refresh without the Headscale API.
  void show(const std::optional<QString>& query = std::nullopt);
  // The panel, or null until it is first shown.
  QWidget* panel() const { return panel_; }
  QuickConnectState& state() { return state_; }

 private:
  QuickConnectController() = default;
  QPointer<QuickConnectPanel> panel_;
  QuickConnectState state_;
};

} // namespace tdw::app
