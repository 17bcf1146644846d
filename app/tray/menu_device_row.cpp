#include "tray/menu_device_row.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QEnterEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

#include "device/device_actions_menu.h"
#include "kit/device_icon.h"
#include "kit/row_icon_button.h"
#include "kit/service_badges.h"
#include "kit/status_dot.h"
#include "kit/style.h"
#include "model/app_model.h"
#include "model/device_display.h"
#include "model/qt_text.h"
#include "tray/row_texts.h"
#include "tray/row_title.h"

namespace tdw::app {
namespace {

constexpr int kStarSize = 9;
constexpr int kEllipsisSize = 12;

} // namespace

MenuDeviceRow::MenuDeviceRow(AppModel& model, const bn::Device& device, std::function<void()> action,
                             QWidget* parent)
    : QWidget(parent), model_(model), device_(device), action_(std::move(action)) {
  setAttribute(Qt::WA_Hover);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 5, 8, 5);
  row->setSpacing(9);
  dot_ = new StatusDot(device_, 8, this);
  icon_ = new DeviceIcon(device_, 15, this);
  row->addWidget(dot_);
  row->addWidget(icon_);

  text_ = new RowTitle(13, 11, kStarSize, this);
  row->addWidget(text_, 1);

  badges_box_ = new QWidget(this);
  auto* badges = new QHBoxLayout(badges_box_);
  badges->setContentsMargins(0, 0, 0, 0);
  badges_ = new ServiceBadges(device_, true, badges_box_);
  badges->addWidget(badges_);
  row->addWidget(badges_box_);

  buttons_box_ = new QWidget(this);
  auto* buttons = new QHBoxLayout(buttons_box_);
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->setSpacing(3);
  row->addWidget(buttons_box_);

  connect(&model_, &AppModel::settingsChanged, this, &MenuDeviceRow::updateToolTip);
  setDevice(device_);
}

void MenuDeviceRow::setDevice(const bn::Device& device) {
  const bool first = !buttons_built_;
  if (!first && device == device_) return;
  device_ = device;
  dot_->setDevice(device_);
  icon_->setDevice(device_);
  badges_->setDevice(device_);
  text_->set(qs(device_.name), device_.meta.favorite, menuRowSubtitle(device_));
  const ButtonSet wanted{hasSSH(device_), hasVNC(device_), hasRDP(device_), hasWeb(device_)};
  if (first || wanted != button_set_) {
    button_set_ = wanted;
    rebuildButtons();
  }
  updateTrailing();
  updateToolTip();
}

void MenuDeviceRow::setSelected(bool selected) {
  if (selected == selected_) return;
  selected_ = selected;
  updateTrailing();
  update();
}

void MenuDeviceRow::rebuildButtons() {
  buttons_built_ = true;
  // Later, not now: one of them may be the sender of the click being handled.
  const auto retire = [this](QWidget* widget) {
    buttons_box_->layout()->removeWidget(widget);
    widget->hide();
    widget->deleteLater();
  };
  for (RowIconButton* button : buttons_) retire(button);
  buttons_.clear();
  if (menu_button_) retire(menu_button_);
  const QColor accent = style::accent(palette());
  const QColor secondary = style::secondary(palette());
  const auto add = [this](std::string symbol, const QString& help, const QColor& tint, bn::ConnectKind kind) {
    auto* button = new RowIconButton(std::move(symbol), help, tint,
                                     [this, kind] { model_.connect(device_, kind); }, buttons_box_);
    buttons_box_->layout()->addWidget(button);
    buttons_.push_back(button);
  };
  add("terminal", QStringLiteral("SSH"), button_set_.ssh ? accent : secondary, bn::ConnectKind::Ssh);
  add("display", QStringLiteral("VNC"), button_set_.vnc ? accent : secondary, bn::ConnectKind::Vnc);
  if (button_set_.rdp) add("pc", QStringLiteral("Remotedesktop"), accent, bn::ConnectKind::Rdp);
  if (button_set_.web) add("safari", QStringLiteral("Web"), accent, bn::ConnectKind::Web);

  menu_button_ = new QToolButton(buttons_box_);
  menu_button_->setAutoRaise(true);
  menu_button_->setFocusPolicy(Qt::NoFocus);
  menu_button_->setPopupMode(QToolButton::InstantPopup);
  menu_button_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
  menu_button_->setFixedSize(22, 20);
  menu_button_->setIconSize(QSize(kEllipsisSize, kEllipsisSize));
  menu_button_->setIcon(QIcon(style::tintedSymbol("ellipsis", kEllipsisSize, style::primary(palette()),
                                                  devicePixelRatioF())));
  auto* menu = new QMenu(menu_button_);
  // Filled when it opens, from the device as the row shows it then.
  connect(menu, &QMenu::aboutToShow, this, [this, menu] {
    menu->clear();
    DeviceActionsMenu::fill(*menu, model_, device_);
  });
  menu_button_->setMenu(menu);
  buttons_box_->layout()->addWidget(menu_button_);
}

void MenuDeviceRow::updateTrailing() {
  const bool active = hovering_ || selected_;
  badges_box_->setVisible(device_.online && !active);
  buttons_box_->setVisible(device_.online && active);
}

void MenuDeviceRow::updateToolTip() {
  setToolTip(style::plainToolTip(menuRowToolTip(device_, model_.settings().default_action)));
}

QString MenuDeviceRow::title() const { return text_->name(); }
QString MenuDeviceRow::subtitle() const { return text_->subtitle(); }
bool MenuDeviceRow::showsStar() const { return text_->showsStar(); }
bool MenuDeviceRow::showsBadges() const { return !badges_box_->isHidden() && !badges_->isHidden(); }
bool MenuDeviceRow::showsButtons() const { return !buttons_box_->isHidden(); }
std::vector<RowIconButton*> MenuDeviceRow::buttons() const { return buttons_; }

QColor MenuDeviceRow::fillColor() const {
  if (selected_) return style::withAlpha(style::accent(palette()), 0.16);
  if (hovering_) return style::withAlpha(style::primary(palette()), 0.06);
  return Qt::transparent;
}

void MenuDeviceRow::enterEvent(QEnterEvent*) {
  hovering_ = true;
  updateTrailing();
  update();
}

void MenuDeviceRow::leaveEvent(QEvent*) {
  hovering_ = false;
  updateTrailing();
  update();
}

void MenuDeviceRow::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  hovering_ = false;
  updateTrailing();
}

void MenuDeviceRow::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button() == Qt::LeftButton;
  event->accept();
}

void MenuDeviceRow::mouseReleaseEvent(QMouseEvent* event) {
  const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  pressed_ = false;
  event->accept();
  if (click && action_) action_();
}

void MenuDeviceRow::contextMenuEvent(QContextMenuEvent* event) {
  // Not a child of the row: the list may replace the row while it is open.
  auto* menu = new DeviceActionsMenu(model_, device_);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
  event->accept();
}

void MenuDeviceRow::paintEvent(QPaintEvent*) {
  const QColor fill = fillColor();
  if (fill.alpha() == 0) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  painter.drawRoundedRect(QRectF(rect()), 7, 7);
}

void MenuDeviceRow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange && buttons_built_) {
    rebuildButtons();
    updateTrailing();
  }
}

} // namespace tdw::app
