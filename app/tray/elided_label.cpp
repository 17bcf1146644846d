/*
 * One-line label that asks layouts for its full text width but accepts a width of zero. At paint
 * time it flattens line breaks and elides at the right to the width it actually got.
 */
#include "tray/elided_label.h"

#include <QFontMetrics>
#include <QPainter>

#include "device/style.h"

namespace tdw::app {

ElidedLabel::ElidedLabel(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidedLabel::setText(const QString& text) {
  // Equal text returns early, so there is no relayout and no repaint.
  if (text == text_) return;
  text_ = text;
  updateGeometry();
  update();
}

void ElidedLabel::setColor(const QColor& color) {
  color_ = color;
  update();
}

QString ElidedLabel::shownText() const {
  // Line breaks in outside text would make a second line.
  QString line = text_;
  line.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return fontMetrics().elidedText(line, Qt::ElideRight, width());
}

QSize ElidedLabel::sizeHint() const {
  const QFontMetrics metrics = fontMetrics();
  return {metrics.horizontalAdvance(text_) + 1, metrics.height()};
}

// A minimum width of zero lets a layout squeeze the label; the elision then cuts the text.
QSize ElidedLabel::minimumSizeHint() const { return {0, fontMetrics().height()}; }

void ElidedLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // A default, invalid color_ means that no colour was set, and the palette's primary text colour
  // is used.
  painter.setPen(color_.isValid() ? color_ : style::primary(palette()));
  painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownText());
}

} // namespace tdw::app
