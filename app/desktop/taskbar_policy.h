#pragma once

// Whether Tidewell's windows appear in the taskbar ("Fenster in der
// Taskleiste anzeigen"): off leaves the tray icon as the way in. On X11 a
// window is kept out of the taskbar with _NET_WM_STATE_SKIP_TASKBAR.

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <vector>

namespace tdw::app {

class TaskbarPolicy final : public QObject {
  Q_OBJECT
 public:
  static TaskbarPolicy& shared();

  bool showInTaskbar() const { return show_; }
  // Applies the choice to every followed window (the application delegate's
  // `applyDockPolicy(show:)` of desktops with a dock).
  void setShowInTaskbar(bool show);
  // The window follows the choice from now on, also across hide and show.
  void follow(QWidget& window);

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TaskbarPolicy() = default;
  bool show_ = true;
  std::vector<QPointer<QWidget>> windows_;
};

// Sets or clears the skip-taskbar state of one window (X11 only).
void setSkipTaskbar(QWidget& window, bool skip);

} // namespace tdw::app
