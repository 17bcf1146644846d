#include "tray/quick_row.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

#include "kit/device_icon.h"
#include "kit/elided_label.h"
#include "kit/service_badges.h"
#include "kit/status_dot.h"
#include "kit/style.h"
#include "model/app_model.h"
#include "model/qt_text.h"
#include "tray/row_texts.h"
#include "tray/row_title.h"

namespace tdw::app {
namespace {

constexpr int kStarSize = 10;

} // namespace

QuickRow::QuickRow(AppModel& model, const bn::Device& device, std::function<void()> action, QWidget* parent)
    : QWidget(parent), model_(model), device_(device), action_(std::move(action)) {
  setFixedHeight(kHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(10, 7, 10, 7);
  row->setSpacing(10);
  dot_ = new StatusDot(device_, 9, this);
  icon_ = new DeviceIcon(device_, 18, this);
  row->addWidget(dot_);
  row->addWidget(icon_);

  text_ = new RowTitle(14, 11.5, kStarSize, this);
  row->addWidget(text_, 1);

  badges_ = new ServiceBadges(device_, false, this);
  row->addWidget(badges_);
  server_ = new ElidedLabel(Qt::ElideRight, this);
  server_->setFont(style::font(style::TextStyle::Caption));
  style::setTextColor(*server_, style::tertiary(palette()));
  server_->setMaximumWidth(140);
  row->addWidget(server_);
  setDevice(device_);
}

void QuickRow::setDevice(const bn::Device& device) {
  device_ = device;
  dot_->setDevice(device_);
  icon_->setDevice(device_);
  badges_->setDevice(device_);
  text_->set(qs(device_.name), device_.meta.favorite, quickRowSubtitle(device_));
  const bool servers = model_.snapshot() && model_.snapshot()->servers.size() >= 2;
  server_->setFullText(servers ? qs(model_.serverName(device_.server_id)) : QString());
  server_->setVisible(servers);
}

void QuickRow::setSelected(bool selected) {
  if (selected == selected_) return;
  selected_ = selected;
  update();
}

QString QuickRow::title() const { return text_->name(); }
QString QuickRow::subtitle() const { return text_->subtitle(); }
bool QuickRow::showsStar() const { return text_->showsStar(); }
QString QuickRow::serverName() const { return server_->isHidden() ? QString() : server_->fullText(); }

QColor QuickRow::fillColor() const {
  return selected_ ? style::withAlpha(style::accent(palette()), 0.18) : QColor(Qt::transparent);
}

void QuickRow::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button() == Qt::LeftButton;
  event->accept();
}

void QuickRow::mouseReleaseEvent(QMouseEvent* event) {
  const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  pressed_ = false;
  event->accept();
  if (click && action_) action_();
}

void QuickRow::paintEvent(QPaintEvent*) {
  const QColor fill = fillColor();
  if (fill.alpha() == 0) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  painter.drawRoundedRect(QRectF(rect()), 8, 8);
}

} // namespace tdw::app
