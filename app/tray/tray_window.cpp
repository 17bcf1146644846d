#include "tray/tray_window.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include "kit/style.h"
#include "model/app_model.h"
#include "tray/menu_bar_view.h"
#include "tray/popup_placement.h"

namespace tdw::app {
namespace {

// A click on the tray icon that closes the popup may also reach the icon;
// it must not open the popup again at once.
constexpr qint64 kReopenGuardMs = 250;

} // namespace

TrayWindow::TrayWindow(AppModel& model, QWidget* parent) : QWidget(parent, Qt::Popup) {
  setAttribute(Qt::WA_NoMouseReplay);
  setWindowTitle(QStringLiteral("Tidewell"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(1, 1, 1, 1);
  view_ = new MenuBarView(model, this);
  layout->addWidget(view_);
  connect(view_, &MenuBarView::windowOpening, this, &QWidget::hide);
  // Another window of the application taking the keyboard (the main window
  // from a device's menu, the quick-connect panel) makes the popup go.
  connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* window) {
    if (!isVisible() || !window || window == windowHandle()) return;
    if (window->type() == Qt::Popup || window->type() == Qt::ToolTip) return;
    hide();
  });
}

void TrayWindow::toggle(const QRect& anchor) {
  if (isVisible()) {
    hide();
    return;
  }
  if (closed_.isValid() && closed_.elapsed() < kReopenGuardMs) return;
  const QPoint pointer = QCursor::pos();
  const QPoint probe = anchor.isValid() && !anchor.isEmpty() ? anchor.center() : pointer;
  QScreen* screen = QGuiApplication::screenAt(probe);
  if (!screen) screen = QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), size());
  setGeometry(popupGeometry(sizeHint(), anchor, pointer, area));
  show();
  raise();
  activateWindow();
}

void TrayWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    hide();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TrayWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Window));
  painter.setPen(style::withAlpha(style::primary(palette()), 0.25));
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TrayWindow::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  closed_.start();
}

} // namespace tdw::app
