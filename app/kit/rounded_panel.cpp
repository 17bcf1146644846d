/*
 * Paints a rounded rectangle with an optional fill and edge. RoundedPanel keeps each colour as a
 * function of the palette and resolves it on every paint, so role-based colours follow a palette
 * change while fixed ones stay as set.
 */
#include "kit/rounded_panel.h"

#include <QPainter>

namespace tdw::app {

void paintRoundedPanel(QPainter& painter, const QRectF& area, double radius, const QColor& fill,
                       const QColor& edge) {
  // Saved and restored so the caller's pen, brush and render hints come back unchanged.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  if (fill.alpha() > 0) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(area, radius, radius);
  }
  if (edge.alpha() > 0) {
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(edge, 1.0));
    // Inset by half a pixel so the one-pixel stroke falls on whole pixels just inside area.
    painter.drawRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
  }
  painter.restore();
}

RoundedPanel::RoundedPanel(double radius, QWidget* parent) : QWidget(parent), radius_(radius) {}

void RoundedPanel::setRadius(double radius) {
  radius_ = radius;
  update();
}

void RoundedPanel::setFill(style::Role role) {
  // Each setter replaces the earlier fill, whatever kind it was, and repaints.
  fill_ = [role](const QPalette& palette) { return style::color(role, palette); };
  update();
}

void RoundedPanel::setFill(QPalette::ColorRole role) {
  fill_ = [role](const QPalette& palette) { return palette.color(role); };
  update();
}

void RoundedPanel::setFill(const QColor& color) {
  fill_ = [color](const QPalette&) { return color; };
  update();
}

void RoundedPanel::setEdge(style::Role role) {
  edge_ = [role](const QPalette& palette) { return style::color(role, palette); };
  update();
}

void RoundedPanel::setEdge(const QColor& color) {
  edge_ = [color](const QPalette&) { return color; };
  update();
}

// A fill or edge never set counts as transparent, which paintRoundedPanel skips.
QColor RoundedPanel::fillColor() const { return fill_ ? fill_(palette()) : QColor(Qt::transparent); }
QColor RoundedPanel::edgeColor() const { return edge_ ? edge_(palette()) : QColor(Qt::transparent); }

void RoundedPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintRoundedPanel(painter, QRectF(rect()), radius_, fillColor(), edgeColor());
}

} // namespace tdw::app
