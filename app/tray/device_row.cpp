/*
 * Base for list rows: the constructor lays dot, icon and a stretching title into a horizontal
 * layout, and subclasses add the badges through row(). showDevice pushes the current device_ into
 * those children. setSelected stores the flag, calls the subclass hook and repaints. paintEvent
 * draws the subclass's fillColor as a rounded panel. A click runs the action only when a left
 * press and a left release both happen inside the row.
 */
#include "tray/device_row.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

#include "kit/device_icon.h"
#include "kit/rounded_panel.h"
#include "kit/service_badges.h"
#include "kit/status_dot.h"
#include "model/qt_text.h"
#include "tray/row_title.h"

namespace tdw::app {

DeviceRow::DeviceRow(AppModel& model, const bn::Device& device, std::function<void()> action,
                     const DeviceRowLayout& layout, QWidget* parent)
    : QWidget(parent),
      model_(model),
      device_(device),
      action_(std::move(action)),
      fill_radius_(layout.fill_radius) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  row_ = new QHBoxLayout(this);
  row_->setContentsMargins(layout.margins);
  row_->setSpacing(layout.spacing);
  dot_ = new StatusDot(device_, layout.dot_size, this);
  icon_ = new DeviceIcon(device_, layout.icon_size, this);
  row_->addWidget(dot_);
  row_->addWidget(icon_);
  text_ = new RowTitle(layout.title_points, layout.subtitle_points, layout.star_size, this);
  // Stretch 1 gives the title all spare width, so dot and icon keep their fixed sizes.
  row_->addWidget(text_, 1);
  // Parented to the row but not added to the layout; a subclass decides where it goes.
  badges_ = new ServiceBadges(device_, layout.compact_badges, this);
}

void DeviceRow::showDevice(const QString& subtitle) {
  dot_->setDevice(device_);
  icon_->setDevice(device_);
  badges_->setDevice(device_);
  text_->set(qs(device_.name), device_.meta.favorite, subtitle);
}

void DeviceRow::setSelected(bool selected) {
  // Setting the same value again calls neither the hook nor a repaint.
  if (selected == selected_) return;
  selected_ = selected;
  selectionChanged();
  update();
}

QString DeviceRow::title() const { return text_->name(); }
QString DeviceRow::subtitle() const { return text_->subtitle(); }
bool DeviceRow::showsStar() const { return text_->showsStar(); }

void DeviceRow::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button() == Qt::LeftButton;
  event->accept();
}

void DeviceRow::mouseReleaseEvent(QMouseEvent* event) {
  // A press that started elsewhere, another button, or a release after dragging out of the row
  // gives no click; pressed_ is cleared either way.
  const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  pressed_ = false;
  event->accept();
  if (click && action_) action_();
}

void DeviceRow::paintEvent(QPaintEvent*) {
  const QColor fill = fillColor();
  // A fully transparent fill skips painting entirely, so unselected rows draw nothing.
  if (fill.alpha() == 0) return;
  QPainter painter(this);
  paintRoundedPanel(painter, QRectF(rect()), fill_radius_, fill);
}

} // namespace tdw::app
