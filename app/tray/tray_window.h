#pragma once

// The tray window: MenuBarView in a frameless popup beside the tray
// icon (or at the pointer when the tray host does not tell where the icon
// is), kept on the screen, and kept alive between shows so that the search
// text and the selection stay. It hides on a click outside, on Escape in an
// empty search field, and when another window of the application opens.

#include <QElapsedTimer>
#include <QRect>
#include <QWidget>

namespace tdw::app {

class AppModel;
class MenuBarView;

class TrayWindow final : public QWidget {
  Q_OBJECT
 public:
  explicit TrayWindow(AppModel& model, QWidget* parent = nullptr);
  // Shows the popup next to `anchor` (the tray icon's geometry; empty when
  // the tray host does not tell), or hides it when it is shown.
  void toggle(const QRect& anchor);

  MenuBarView* view() const { return view_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  // A thin edge, so that the window stands out on a background of its own colour.
  void paintEvent(QPaintEvent* event) override;
  // Qt closes a popup on a click outside it.
  void closeEvent(QCloseEvent* event) override;

 private:
  MenuBarView* view_;
  QElapsedTimer closed_;
};

} // namespace tdw::app
