/*
 * render paints the mark into a transparent image at a given pixel ratio. image builds a QIcon
 * from renders at ratios 1 and 2 and keeps it in a function-static array, one entry per dimmed
 * flag. It rebuilds an entry only when the palette's WindowText colour differs from the one it was
 * made with.
 */
#include "tray/menu_bar_icon.h"

#include <QPalette>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <array>

namespace tdw::app::menu_bar_icon {
namespace {

struct Cached {
  QColor color;
  QIcon icon;
};

std::array<Cached, 2>& cache() {
  static std::array<Cached, 2> entries;
  return entries;
}

} // namespace

QImage render(bool dimmed, const QColor& color, qreal pixel_ratio) {
  // Device pixels per side, e.g. 18 × 2 = 36 at ratio 2; a ratio of 1.5 gives 27.
  const int side = static_cast<int>(kSize * pixel_ratio);
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(pixel_ratio);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(dimmed ? 0.45 : 1.0);
  // The ring: centre (8.2, 9), radius 6.1, open on the right between -38°
  // and +38°, with round ends.
  const QRectF ring(8.2 - 6.1, 9.0 - 6.1, 12.2, 12.2);
  QPainterPath arc;
  arc.arcMoveTo(ring, 38.0);
  // Starting at 38° and sweeping 284° counter-clockwise ends at 322°, i.e. −38°, leaving a 76° gap
  // centred on the right.
  arc.arcTo(ring, 38.0, 284.0);
  QPen pen(color, 2.3);
  pen.setCapStyle(Qt::RoundCap);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(arc);
  // The dot in the opening, at the height of the ring's centre.
  painter.setPen(Qt::NoPen);
  painter.setBrush(color);
  // Centre at (12.3 + 2.3, 6.7 + 2.3) = (14.6, 9.0), on the ring's centre line inside the gap.
  painter.drawEllipse(QRectF(12.3, 6.7, 4.6, 4.6));
  return image;
}

QIcon image(bool dimmed) {
  const QColor color = QGuiApplication::palette().color(QPalette::WindowText);
  // Slot 1 holds the dimmed icon and slot 0 the normal one.
  Cached& entry = cache()[dimmed ? 1 : 0];
  if (entry.icon.isNull() || entry.color != color) {
    QIcon icon;
    for (qreal ratio : {1.0, 2.0}) icon.addPixmap(QPixmap::fromImage(render(dimmed, color, ratio)));
    entry = {color, icon};
  }
  return entry.icon;
}

} // namespace tdw::app::menu_bar_icon
