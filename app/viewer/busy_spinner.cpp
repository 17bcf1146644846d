/*
 * Draws a twelve-spoke spinner whose brightest spoke advances one position every 80 ms. The timer
 * runs only between the show and hide events, so a hidden spinner schedules no repaints.
 */
#include "viewer/busy_spinner.h"

#include <QPainter>
#include <QPainterPath>

namespace tdw::app {
namespace {

constexpr int kSpokes = 12;

} // namespace

BusySpinner::BusySpinner(int size, QWidget* parent) : QWidget(parent), size_(size) {
  setFixedSize(size, size);
  timer_.setInterval(80);
  connect(&timer_, &QTimer::timeout, this, [this] {
    // step_ wraps within 0..11, so one full cycle takes 12 × 80 = 960 ms.
    step_ = (step_ + 1) % kSpokes;
    update();
  });
}

void BusySpinner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(width() / 2.0, height() / 2.0);
  const double radius = std::min(width(), height()) / 2.0;
  QPen pen(palette().color(QPalette::WindowText));
  // The pen width and the spoke ends scale with the radius, so every size draws with the same
  // proportions.
  pen.setWidthF(radius * 0.16);
  pen.setCapStyle(Qt::RoundCap);
  for (int i = 0; i < kSpokes; ++i) {
    QColor color = pen.color();
    // The newest spoke is brightest; the others fade behind it.
    const int age = (step_ - i + kSpokes) % kSpokes;
    color.setAlphaF(1.0 - 0.75 * age / (kSpokes - 1));
    pen.setColor(color);
    painter.setPen(pen);
    painter.save();
    painter.rotate(360.0 * i / kSpokes);
    painter.drawLine(QPointF(0, -radius * 0.48), QPointF(0, -radius * 0.88));
    painter.restore();
  }
}

void BusySpinner::showEvent(QShowEvent*) { timer_.start(); }
void BusySpinner::hideEvent(QHideEvent*) { timer_.stop(); }

} // namespace tdw::app
