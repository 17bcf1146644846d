/*
 * Paints small state symbols into transparent square pixmaps. Sizes are logical pixels, multiplied
 * by the device pixel ratio, and all shapes are laid out as fractions of the size. check and cross
 * share the white, round-capped mark pen; ring draws only an outline in the given colour.
 */
#include "settings/status_symbol.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <cmath>

#include "model/colors.h"

namespace tdw::app::status_symbol {
namespace {

QPixmap canvas(int size, qreal ratio) {
  // Example: size 16 at ratio 2 gives 32 by 32 device pixels that draw as 16 by 16.
  QPixmap pixmap(QSize(size, size) * ratio);
  pixmap.setDevicePixelRatio(ratio);
  pixmap.fill(Qt::transparent);
  return pixmap;
}

QPen mark(qreal size) {
  // The stroke is one eighth of the size, but never under 1.5; for example, 16 gives 2 and 8 gives
  // 1.5.
  QPen pen(Qt::white, std::max<qreal>(1.5, size / 8.0));
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  return pen;
}

} // namespace

QPixmap check(const QColor& color, int size, qreal ratio) {
  QPixmap pixmap = canvas(size, ratio);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal s = size;
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  // The half-pixel inset keeps the antialiased edge inside the pixmap.
  p.drawEllipse(QRectF(0.5, 0.5, s - 1, s - 1));
  p.setPen(mark(s));
  p.setBrush(Qt::NoBrush);
  QPainterPath path;
  path.moveTo(s * 0.28, s * 0.52);
  path.lineTo(s * 0.44, s * 0.68);
  path.lineTo(s * 0.72, s * 0.36);
  p.drawPath(path);
  return pixmap;
}

QPixmap cross(const QColor& color, int size, qreal ratio) {
  QPixmap pixmap = canvas(size, ratio);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal s = size;
  const qreal r = (s - 1) / 2.0;
  const QPointF c(s / 2.0, s / 2.0);
  QPolygonF octagon;
  for (int i = 0; i < 8; ++i) {
    // Starting at 22.5 degrees puts the octagon's flat edges at the top, bottom and sides.
    const double angle = (22.5 + 45.0 * i) * M_PI / 180.0;
    octagon << c + QPointF(r * std::cos(angle), r * std::sin(angle));
  }
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.drawPolygon(octagon);
  p.setPen(mark(s));
  p.drawLine(QPointF(s * 0.34, s * 0.34), QPointF(s * 0.66, s * 0.66));
  p.drawLine(QPointF(s * 0.66, s * 0.34), QPointF(s * 0.34, s * 0.66));
  return pixmap;
}

QPixmap ring(const QColor& color, int size, qreal ratio) {
  QPixmap pixmap = canvas(size, ratio);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal width = std::max<qreal>(1.2, size / 12.0);
  p.setPen(QPen(color, width));
  p.setBrush(Qt::NoBrush);
  // The rectangle is inset by the stroke width, so the outline is not clipped.
  p.drawEllipse(QRectF(width, width, size - 2 * width, size - 2 * width));
  return pixmap;
}

QColor failureRed() {
  // The red is chosen from the application palette's darkness each time it is called.
  return colors::isDark(QGuiApplication::palette()) ? QColor(255, 69, 58) : QColor(255, 59, 48);
}

} // namespace tdw::app::status_symbol
