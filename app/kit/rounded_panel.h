#pragma once

// The rounded panel behind cards, fields, rows and overlays: a fill and an
// optional one-pixel edge inside the bounds, in the palette's roles or in
// fixed colours, so that it follows a change of palette.

#include <QColor>
#include <QPalette>
#include <QWidget>
#include <functional>

#include "kit/style.h"

class QPainter;

namespace tdw::app {

// Paints the panel into `area`: the fill, then the edge just inside it.
// A transparent colour paints nothing.
void paintRoundedPanel(QPainter& painter, const QRectF& area, double radius, const QColor& fill,
                       const QColor& edge = Qt::transparent);

class RoundedPanel : public QWidget {
  Q_OBJECT
 public:
  using Colour = std::function<QColor(const QPalette&)>;

  explicit RoundedPanel(double radius, QWidget* parent = nullptr);

  void setRadius(double radius);
  double radius() const { return radius_; }
  void setFill(style::Role role);
  void setFill(QPalette::ColorRole role);
  void setFill(const QColor& color);
  void setEdge(style::Role role);
  void setEdge(const QColor& color);
  // The colours as painted now, from the current palette.
  QColor fillColor() const;
  QColor edgeColor() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double radius_;
  Colour fill_;
  Colour edge_;
};

} // namespace tdw::app
