#include "tray/quick_connect_controller.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include "model/app_model.h"
#include "tray/compositor.h"
#include "tray/quick_card.h"
#include "tray/quick_connect_rules.h"
#include "tray/quick_connect_view.h"

namespace tdw::app {

QuickConnectPanel::QuickConnectPanel(AppModel& model, QuickConnectState& state, bool rounded)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), rounded_(rounded) {
  setObjectName(QStringLiteral("quickConnectPanel"));
  setWindowTitle(QStringLiteral("Schnellverbindung"));
  if (rounded_) setAttribute(Qt::WA_TranslucentBackground);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  view_ = new QuickConnectView(model, state, [this] { hide(); }, rounded_, this);
  layout->addWidget(view_);
}

void QuickConnectPanel::place(const QRect& frame) {
  // The card hangs from the top of the frame, inside room for its shadow;
  // without see-through windows the window is the card alone.
  const int inset = rounded_ ? 0 : QuickCard::kShadowRoom;
  move(frame.topLeft() + QPoint(inset, inset));
}

bool QuickConnectPanel::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate) {
    activated_ = true;
  } else if (event->type() == QEvent::WindowDeactivate && activated_ && isVisible()) {
    hide();
  }
  return QWidget::event(event);
}

void QuickConnectPanel::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  activated_ = isActiveWindow();
}

QuickConnectController& QuickConnectController::shared() {
  static QuickConnectController* controller = new QuickConnectController; // lives as long as the process
  return *controller;
}

void QuickConnectController::show(const std::optional<QString>& query) {
  AppModel& model = AppModel::shared();
  if (!panel_) {
    panel_ = new QuickConnectPanel(model, state_, hasCompositor());
    // The panel works on the model it was made with: it goes with it.
    QObject::connect(&model, &QObject::destroyed, [this] { delete panel_.data(); });
  }
  // The screen under the pointer, else the primary one, is settled before
  // the panel is shown: the window is made on that screen at its place.
  QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
  if (!screen) screen = QGuiApplication::primaryScreen();
  const std::optional<QRect> frame =
      screen ? std::optional<QRect>(panelGeometry(screen->availableGeometry())) : std::nullopt;
  if (screen) panel_->setScreen(screen);
  if (frame) panel_->place(*frame);
  state_.reset();
  if (query) state_.setQuery(*query);
  panel_->show();
  // A window manager may place a window of its own accord when it first
  // maps it; once mapped, the panel is moved to its place again.
  if (frame) panel_->place(*frame);
  panel_->raise();
  panel_->activateWindow();
  model.refresh(false);
}

} // namespace tdw::app
