/*
 * Keeps the whole text in full_ and hands QLabel a copy shortened to the current inner width.
 * Setting the text, resizing and font changes all end in elide(). The size hint asks for the whole
 * text, while the minimum hint lets the label shrink to a short sample.
 */
#include "device/elided_label.h"

#include <QEvent>

namespace tdw::app {

ElidedLabel::ElidedLabel(Qt::TextElideMode mode, QWidget* parent) : QLabel(parent), mode_(mode) {
  setTextFormat(Qt::PlainText);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidedLabel::setFullText(const QString& text) {
  // An empty text is never skipped, so clearing an already empty label still re-elides.
  if (full_ == text && !text.isEmpty()) return;
  full_ = text;
  updateGeometry();
  elide();
}

QSize ElidedLabel::sizeHint() const {
  const QFontMetrics metrics(font());
  const QMargins m = contentsMargins();
  return {metrics.horizontalAdvance(full_) + 2 + m.left() + m.right(), metrics.height() + m.top() + m.bottom()};
}

QSize ElidedLabel::minimumSizeHint() const {
  const QFontMetrics metrics(font());
  return {std::min(sizeHint().width(), metrics.horizontalAdvance(QStringLiteral("xx…xx"))), sizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  elide();
}

void ElidedLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    updateGeometry();
    elide();
  }
}

void ElidedLabel::elide() {
  const QMargins m = contentsMargins();
  QString line = full_;
  // Newlines become spaces so the label stays on one line.
  line.replace(QLatin1Char('\n'), QLatin1Char(' '));
  setText(fontMetrics().elidedText(line, mode_, width() - m.left() - m.right()));
}

} // namespace tdw::app
