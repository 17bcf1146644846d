/*
 * Paints a device's state as a coloured dot with an optional glow, keeping only the online and
 * expired flags of the last device it was given. fillColor and helpText are static, so other views
 * can get the same colour and tooltip without a widget. paintEvent rebuilds a minimal device from
 * the two flags so it can reuse fillColor.
 */
#include "kit/status_dot.h"

#include <QPainter>
#include <QRadialGradient>

#include "kit/style.h"
#include "model/colors.h"

namespace tdw::app {

StatusDot::StatusDot(const bn::Device& device, int size, QWidget* parent)
    : QWidget(parent), size_(size) {
  // The fixed size depends only on size_, so it can be set before any device is applied.
  setFixedSize(sizeHint());
  setDevice(device);
}

void StatusDot::setDevice(const bn::Device& device) {
  online_ = device.online;
  expired_ = device.expired;
  setToolTip(helpText(device));
  update();
}

QColor StatusDot::fillColor(const bn::Device& device, const QPalette& palette) {
  if (device.expired) return colors::expired(palette);
  if (device.online) return colors::online(palette);
  return colors::offline(palette);
}

QString StatusDot::helpText(const bn::Device& device) {
  if (device.expired) return QStringLiteral("Schlüssel abgelaufen");
  return device.online ? QStringLiteral("Online") : QStringLiteral("Offline");
}

QSize StatusDot::sizeHint() const { return {size_ + 2 * kGlow, size_ + 2 * kGlow}; }

void StatusDot::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF dot(kGlow, kGlow, size_, size_);
  const QPointF centre = dot.center();
  const double radius = size_ / 2.0;
  if (online_) {
    // The glow: the online colour at half opacity, fading out over kGlow.
    const QColor glow = style::withAlpha(colors::online(palette()), 0.5);
    QRadialGradient gradient(centre, radius + kGlow);
    gradient.setColorAt(0.0, glow);
    // The glow stays solid out to the dot's edge and fades only across the margin; for example,
    // size 8 gives radius 4 and a stop at 4 / 6 ≈ 0.67.
    gradient.setColorAt(radius / (radius + kGlow), glow);
    gradient.setColorAt(1.0, style::withAlpha(glow, 0.0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(centre, radius + kGlow, radius + kGlow);
  }
  // Only online and expired are set, and these are the only fields fillColor reads.
  bn::Device state;
  state.online = online_;
  state.expired = expired_;
  painter.setBrush(fillColor(state, palette()));
  painter.setPen(Qt::NoPen);
  painter.drawEllipse(dot);
  // The edge, drawn inside the circle.
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(QColor(0, 0, 0, 20), 0.5));
  painter.drawEllipse(dot.adjusted(0.25, 0.25, -0.25, -0.25));
}

} // namespace tdw::app
