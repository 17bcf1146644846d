/*
 * Wraps a system tray icon. Its context menu is rebuilt each time it is about to show, and a left
 * click toggles a popup window created on first use. The image switches between normal and dimmed
 * as the model's snapshot reports a local error, and a palette change forces a redraw.
 */
#include "shell/tray_icon.h"

#include <QEvent>

#include "model/app_model.h"
#include "tray/menu_bar_icon.h"
#include "tray/tray_window.h"

namespace tdw::app {

TrayIcon::TrayIcon(AppModel& model, TrayIconMenuActions actions, QObject* parent)
    : QObject(parent), model_(model), actions_(std::move(actions)) {
  icon_.setToolTip(QStringLiteral("Tidewell"));
  icon_.setContextMenu(&menu_);
  connect(&menu_, &QMenu::aboutToShow, this, [this] { fillTrayIconMenu(menu_, model_, actions_); });
  connect(&icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Trigger) togglePopup();
  });
  connect(&model_, &AppModel::snapshotChanged, this, [this] { updateIcon(); });
  // The menu, a widget that always exists, hears of palette changes.
  menu_.installEventFilter(this);
  // Forced because dimmed_ starts false and the first image would otherwise never be set.
  updateIcon(true);
}

TrayIcon::~TrayIcon() = default;

bool TrayIcon::available() { return QSystemTrayIcon::isSystemTrayAvailable(); }

void TrayIcon::show() { icon_.show(); }

bool TrayIcon::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &menu_ && event->type() == QEvent::ApplicationPaletteChange) updateIcon(true);
  return QObject::eventFilter(watched, event);
}

void TrayIcon::updateIcon(bool force) {
  const bool dimmed = model_.snapshot() && model_.snapshot()->local.error;
  // Skips the redraw when the dimmed state is unchanged, unless the palette changed.
  if (!force && dimmed == dimmed_) return;
  dimmed_ = dimmed;
  icon_.setIcon(menu_bar_icon::image(dimmed));
}

void TrayIcon::togglePopup() {
  if (!popup_) popup_ = std::make_unique<TrayWindow>(model_);
  popup_->toggle(icon_.geometry());
}

} // namespace tdw::app
