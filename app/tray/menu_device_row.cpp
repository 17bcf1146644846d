/*
 * Builds a compact list row for one device on top of DeviceRow, whose right edge shows either the
 * service badges or a strip of connect buttons plus an ellipsis menu button, and only for online
 * devices. setDevice is the single way new data arrives: it redraws the texts, rebuilds the
 * buttons only when the set of offered services changes, then recomputes the trailing area and the
 * tool tip. Hover, selection and hide events all lead to updateTrailing. A palette change rebuilds
 * the buttons so their tints follow the new colours.
 */
#include "tray/menu_device_row.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QEnterEvent>
#include <QMenu>
#include <QToolButton>

#include "device/device_actions_menu.h"
#include "kit/row_icon_button.h"
#include "kit/service_badges.h"
#include "kit/style.h"
#include "model/app_model.h"
#include "model/device_display.h"
#include "model/qt_text.h"
#include "tray/row_texts.h"

namespace tdw::app {
namespace {

// Pixel size of the ellipsis symbol, used both as the button's icon size and as the size the
// tinted symbol is rendered at.
constexpr int kEllipsisSize = 12;

const DeviceRowLayout kLayout{.margins = QMargins(8, 5, 8, 5), .spacing = 9, .dot_size = 8, .icon_size = 15,
                              .title_points = 13, .subtitle_points = 11, .star_size = 9,
                              .compact_badges = true, .fill_radius = 7};

} // namespace

MenuDeviceRow::MenuDeviceRow(AppModel& model, const bn::Device& device, std::function<void()> action,
                             QWidget* parent)
    : DeviceRow(model, device, std::move(action), kLayout, parent) {
  // Asks Qt to repaint on enter and leave, so the hover fill from fillColor follows the pointer.
  setAttribute(Qt::WA_Hover);

  badges_box_ = new QWidget(this);
  auto* badges = new QHBoxLayout(badges_box_);
  badges->setContentsMargins(0, 0, 0, 0);
  // The base's badges widget is moved into its own box, so updateTrailing can hide the whole badge
  // area with one call.
  badges_->setParent(badges_box_);
  badges->addWidget(badges_);
  row().addWidget(badges_box_);

  buttons_box_ = new QWidget(this);
  auto* buttons = new QHBoxLayout(buttons_box_);
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->setSpacing(3);
  row().addWidget(buttons_box_);

  connect(&model_, &AppModel::settingsChanged, this, &MenuDeviceRow::updateToolTip);
  // buttons_built_ is still false here, so the equality shortcut in setDevice is skipped and the
  // first button strip gets built.
  setDevice(device_);
}

void MenuDeviceRow::setDevice(const bn::Device& device) {
  const bool first = !buttons_built_;
  // After the first build, an identical device does nothing, so a refresh with unchanged data
  // neither repaints nor disturbs the hover.
  if (!first && device == device_) return;
  device_ = device;
  showDevice(menuRowSubtitle(device_));
  const ButtonSet wanted{hasSSH(device_), hasVNC(device_), hasRDP(device_), hasWeb(device_)};
  // Example: a device that starts offering RDP goes from {ssh, vnc, false, false} to {ssh, vnc,
  // true, false}, so the strip is rebuilt with a third button; a change that only touches the
  // subtitle keeps the existing buttons.
  if (first || wanted != button_set_) {
    button_set_ = wanted;
    rebuildButtons();
  }
  updateTrailing();
  updateToolTip();
}

void MenuDeviceRow::selectionChanged() { updateTrailing(); }

void MenuDeviceRow::rebuildButtons() {
  buttons_built_ = true;
  // Later, not now: one of them may be the sender of the click being handled.
  const auto retire = [this](QWidget* widget) {
    buttons_box_->layout()->removeWidget(widget);
    widget->hide();
    widget->deleteLater();
  };
  // Every old button and the old menu button are retired before new ones are added, so the strip
  // never holds both sets.
  for (RowIconButton* button : buttons_) retire(button);
  buttons_.clear();
  if (menu_button_) retire(menu_button_);
  const QColor accent = style::accent(palette());
  const QColor secondary = style::secondary(palette());
  // The click handler reads device_ when it fires, so a button connects to the device as the row
  // shows it then, not as it was when the button was built.
  const auto add = [this](std::string symbol, const QString& help, const QColor& tint, bn::ConnectKind kind) {
    auto* button = new RowIconButton(std::move(symbol), help, tint,
                                     [this, kind] { model_.connect(device_, kind); }, buttons_box_);
    buttons_box_->layout()->addWidget(button);
    buttons_.push_back(button);
  };
  // SSH and VNC buttons are always present, in the accent tint when offered and grey otherwise;
  // RDP and Web appear only when offered.
  add("terminal", QStringLiteral("SSH"), button_set_.ssh ? accent : secondary, bn::ConnectKind::Ssh);
  add("display", QStringLiteral("VNC"), button_set_.vnc ? accent : secondary, bn::ConnectKind::Vnc);
  if (button_set_.rdp) add("pc", QStringLiteral("Remotedesktop"), accent, bn::ConnectKind::Rdp);
  if (button_set_.web) add("safari", QStringLiteral("Web"), accent, bn::ConnectKind::Web);

  menu_button_ = new QToolButton(buttons_box_);
  menu_button_->setAutoRaise(true);
  menu_button_->setFocusPolicy(Qt::NoFocus);
  menu_button_->setPopupMode(QToolButton::InstantPopup);
  // Hides the drop-down arrow so that only the ellipsis symbol shows.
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
  // Example: an online device that is neither hovered nor selected shows its badges; once hovered
  // or selected it shows the buttons instead; an offline device shows neither.
  const bool active = hovering_ || isSelected();
  badges_box_->setVisible(device_.online && !active);
  buttons_box_->setVisible(device_.online && active);
}

void MenuDeviceRow::updateToolTip() {
  // Also run on settingsChanged, because the tip depends on the default action setting.
  setToolTip(style::plainToolTip(menuRowToolTip(device_, model_.settings().default_action)));
}

// Counts as showing badges only when neither the box nor the inner badges widget is hidden.
bool MenuDeviceRow::showsBadges() const { return !badges_box_->isHidden() && !badges_->isHidden(); }
bool MenuDeviceRow::showsButtons() const { return !buttons_box_->isHidden(); }
std::vector<RowIconButton*> MenuDeviceRow::buttons() const { return buttons_; }

QColor MenuDeviceRow::fillColor() const {
  // Selection wins over hover, so a selected row keeps the accent fill while the pointer is on it.
  if (isSelected()) return style::withAlpha(style::accent(palette()), 0.16);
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
  // Cleared here because a row can be hidden while under the pointer; when it is shown again it
  // must not still show the buttons.
  hovering_ = false;
  updateTrailing();
}

void MenuDeviceRow::contextMenuEvent(QContextMenuEvent* event) {
  // Not a child of the row: the list may replace the row while it is open.
  auto* menu = new DeviceActionsMenu(model_, device_);
  // The menu has no parent, so this attribute is what frees it once it closes.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
  event->accept();
}

void MenuDeviceRow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The buttons_built_ check keeps a palette change before the first build from building the
  // buttons early; rebuilding re-tints them with the new accent and secondary colours.
  if (event->type() == QEvent::PaletteChange && buttons_built_) {
    rebuildButtons();
    updateTrailing();
  }
}

} // namespace tdw::app
