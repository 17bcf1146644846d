/*
 * Keeps the whole text in full_ and recomputes the shown text with elide() whenever the text,
 * width, font, line limit or tooltip setting changes. shownText does the work: a single line is
 * shortened directly, several lines are laid out with QTextLayout. With a line limit above one the
 * label answers height-for-width through the same shownText, so the height matches the lines
 * drawn.
 */
#include "kit/elided_label.h"

#include <QEvent>
#include <QTextLayout>
#include <algorithm>

#include "kit/style.h"

namespace tdw::app {

ElidedLabel::ElidedLabel(Qt::TextElideMode mode, QWidget* parent) : QLabel(parent), mode_(mode) {
  setTextFormat(Qt::PlainText);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidedLabel::setFullText(const QString& text) {
  // Repeating the same non-empty text does nothing; an empty text is always applied.
  if (full_ == text && !text.isEmpty()) return;
  full_ = text;
  updateGeometry();
  elide();
}

void ElidedLabel::setLineLimit(int lines) {
  // Values below 1 are taken as 1.
  line_limit_ = std::max(lines, 1);
  QSizePolicy policy = sizePolicy();
  policy.setVerticalPolicy(line_limit_ > 1 ? QSizePolicy::Preferred : QSizePolicy::Fixed);
  // Several lines switch on height-for-width so layouts ask heightForWidth for the wrapped height;
  // one line keeps a fixed height.
  policy.setHeightForWidth(line_limit_ > 1);
  setSizePolicy(policy);
  updateGeometry();
  elide();
}

void ElidedLabel::setToolTipWhenElided(bool on) {
  tool_tip_when_elided_ = on;
  elide();
}

QSize ElidedLabel::sizeHint() const {
  const QFontMetrics metrics(font());
  const QMargins m = contentsMargins();
  return {metrics.horizontalAdvance(full_) + 2 + m.left() + m.right(), metrics.height() + m.top() + m.bottom()};
}

QSize ElidedLabel::minimumSizeHint() const {
  const QFontMetrics metrics(font());
  // Shrinks to the width of "xx…xx", or to the whole text when that is narrower.
  return {std::min(sizeHint().width(), metrics.horizontalAdvance(QStringLiteral("xx…xx"))), sizeHint().height()};
}

bool ElidedLabel::hasHeightForWidth() const { return line_limit_ > 1; }

int ElidedLabel::heightForWidth(int width) const {
  if (line_limit_ == 1) return sizeHint().height();
  const QMargins m = contentsMargins();
  int lines = 1;
  shownText(width - m.left() - m.right(), &lines);
  const QFontMetrics metrics(font());
  // Example: three lines at height 16 and line spacing 18 give 16 + 2×18 = 52, plus the margins.
  return metrics.height() + (lines - 1) * metrics.lineSpacing() + m.top() + m.bottom();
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

QString ElidedLabel::shownText(int width, int* lines, bool* elided) const {
  QString text = full_;
  // Newlines become spaces: the label wraps only by width, never at the text's own breaks.
  text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  const QFontMetrics metrics(font());
  const auto shorten = [&](const QString& part) {
    QString result = metrics.elidedText(part, mode_, width);
    // Each call overwrites the flag, so it tells whether the last shortened part lost characters.
    if (elided) *elided = result != part;
    return result;
  };
  if (lines) *lines = 1;
  if (elided) *elided = false;
  // One-line mode, or text that fits on one line, is returned as one line, shortened if needed.
  if (line_limit_ == 1 || metrics.horizontalAdvance(text) <= width) return shorten(text);
  QTextLayout layout(text, font());
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  QStringList shown;
  layout.beginLayout();
  for (;;) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    // At least 1 px, so a zero-width label still lays out lines.
    line.setLineWidth(std::max(width, 1));
    if (static_cast<int>(shown.size()) == line_limit_ - 1) {
      // The last allowed line takes the rest of the text, shortened.
      shown << shorten(text.mid(line.textStart()));
      break;
    }
    shown << text.mid(line.textStart(), line.textLength()).trimmed();
  }
  layout.endLayout();
  if (lines) *lines = std::max(static_cast<int>(shown.size()), 1);
  // Lines are joined with newlines, which the plain-text QLabel draws one below another.
  return shown.join(QLatin1Char('\n'));
}

void ElidedLabel::elide() {
  const QMargins m = contentsMargins();
  setText(shownText(width() - m.left() - m.right(), nullptr, &elided_));
  // The tooltip is set only while the option is on, and cleared again once the text fits.
  if (tool_tip_when_elided_) setToolTip(elided_ ? style::plainToolTip(full_) : QString());
}

} // namespace tdw::app
