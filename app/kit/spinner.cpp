/*
 * A fixed-size square that draws a faint full ring with a 100-degree arc on top, and turns the arc
 * by advancing angle_ from a timer that runs only while the widget is shown.
 */
#include "kit/spinner.h"

#include <QPainter>

#include "kit/style.h"

namespace tdw::app {

Spinner::Spinner(int size, QWidget* parent) : QWidget(parent) {
  setFixedSize(size, size);
  timer_.setInterval(80);
  connect(&timer_, &QTimer::timeout, this, [this] {
    // Steps 30 degrees every 80 ms, so one full turn takes 12 ticks, and the angle wraps at 360.
    angle_ = (angle_ + 30) % 360;
    update();
  });
}

void Spinner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double pen = std::max(1.5, width() / 8.0);
  const QRectF ring = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
  painter.setPen(QPen(style::withAlpha(style::primary(palette()), 0.15), pen));
  painter.drawEllipse(ring);
  painter.setPen(QPen(style::secondary(palette()), pen, Qt::SolidLine, Qt::RoundCap));
  // Qt measures arc angles in sixteenths of a degree; the negated start makes the arc move
  // clockwise as angle_ grows.
  painter.drawArc(ring, -angle_ * 16, 100 * 16);
}

void Spinner::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  timer_.start();
}

void Spinner::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  timer_.stop();
}

} // namespace tdw::app
