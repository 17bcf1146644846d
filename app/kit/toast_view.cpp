/*
 * Lays out and paints a single toast. toastLines wraps the message with QTextLayout into at most
 * max_lines lines. layoutText sizes the widget to the capsule around those lines plus a shadow
 * margin on every side. paintEvent draws the shadow, capsule, icon and lines at the fade opacity.
 * The size hint is the widget's current size, and the view ignores the mouse, so clicks reach what
 * lies beneath.
 */
#include "kit/toast_view.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>

#include "kit/style.h"
#include "model/qt_text.h"

namespace tdw::app {
namespace {

constexpr int kSideInset = 14;
constexpr int kTopInset = 9;
constexpr int kIconSize = 16;
constexpr int kIconGap = 8;

QFont messageFont() { return style::font(style::TextStyle::Callout); }

} // namespace

QStringList toastLines(const QString& message, const QFont& font, int width, int max_lines) {
  QStringList lines;
  // An empty message or no room gives an empty list; layoutText still makes the capsule one line
  // high.
  if (message.isEmpty() || width <= 0 || max_lines <= 0) return lines;
  QString text = message;
  // Newlines become Unicode line separators, which QTextLayout treats as forced breaks within one
  // paragraph.
  text.replace(QLatin1Char('\n'), QChar::LineSeparator);
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  const QFontMetrics metrics(font);
  while (true) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    // On the last allowed line, all remaining text is joined onto one line and elided; with the
    // default of 3, this happens when the third line is created.
    if (lines.size() == max_lines - 1) {
      // The last line takes the rest of the text, cut at the end.
      QString rest = text.mid(line.textStart());
      rest.replace(QChar::LineSeparator, QLatin1Char(' '));
      lines << metrics.elidedText(rest, Qt::ElideRight, width);
      break;
    }
    // Line separators and surrounding spaces are stripped from each line before it is drawn.
    lines << text.mid(line.textStart(), line.textLength()).remove(QChar::LineSeparator).trimmed();
  }
  layout.endLayout();
  return lines;
}

ToastView::ToastView(const Toast& toast, int max_width, QWidget* parent) : QWidget(parent), toast_(toast) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setToolTip({});
  layoutText(max_width);
}

void ToastView::setMaxWidth(int max_width) { layoutText(max_width); }

void ToastView::layoutText(int max_width) {
  const QString message = qs(toast_.message);
  const int chrome = 2 * kShadowMargin + 2 * kSideInset + kIconSize + kIconGap;
  // Text gets at least 40 px even when max_width is smaller, so the view can end up wider than
  // max_width.
  const int text_room = std::max(40, max_width - chrome);
  lines_ = toastLines(message, messageFont(), text_room);
  const QFontMetrics metrics(messageFont());
  int text_width = 0;
  for (const QString& line : lines_) text_width = std::max(text_width, metrics.horizontalAdvance(line));
  // At least one line of height is counted, so an empty message still has a text row.
  const int text_height = std::max(static_cast<int>(lines_.size()), 1) * metrics.lineSpacing();
  // The capsule is the insets on both sides plus icon, gap and widest line across; its height is
  // the taller of text and icon plus both insets. For example, two lines of 17 px spacing give 34
  // + 18 = 52.
  const QSize capsule(2 * kSideInset + kIconSize + kIconGap + text_width,
                      2 * kTopInset + std::max(text_height, kIconSize));
  resize(capsule.width() + 2 * kShadowMargin, capsule.height() + 2 * kShadowMargin);
  update();
}

void ToastView::setFade(qreal fade) {
  fade_ = fade;
  update();
}

QRectF ToastView::capsuleRect() const {
  return QRectF(rect()).adjusted(kShadowMargin, kShadowMargin, -kShadowMargin, -kShadowMargin);
}

void ToastView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(fade_);
  const QRectF capsule = capsuleRect();
  // The radius is capped at 22 px, so a tall capsule of several lines keeps flat sides.
  const double radius = std::min(capsule.height() / 2.0, 22.0);

  // A soft shadow 2 px below: rings that fade out over 8 px.
  painter.setPen(Qt::NoPen);
  constexpr int kRings = 8;
  // Rings are drawn from the widest inward, so they stack where they overlap.
  for (int i = kRings; i >= 1; --i) {
    const double spread = i;
    // Outer rings are fainter: ring 8 gets alpha 38 × (1 − 8 / 9) / 3 ≈ 1, and ring 1 gets about
    // 11.
    painter.setBrush(QColor(0, 0, 0, static_cast<int>(38.0 * (1.0 - spread / (kRings + 1)) / 3.0)));
    const QRectF ring = capsule.adjusted(-spread, -spread + 2, spread, spread + 2);
    painter.drawRoundedRect(ring, radius + spread, radius + spread);
  }

  QColor background = palette().color(QPalette::Base);
  background.setAlphaF(0.97f);
  painter.setBrush(background);
  painter.setPen(QPen(style::withAlpha(style::primary(palette()), 0.08), 1.0));
  // The half-pixel inset puts the 1 px pen on pixel centres, inside the capsule.
  painter.drawRoundedRect(capsule.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);

  const bool error = toast_.is_error;
  const QColor tint = style::named(error ? style::Named::Orange : style::Named::Green, palette());
  const QPixmap icon = style::tintedSymbol(error ? "exclamationmark.triangle.fill" : "checkmark.circle.fill",
                                           kIconSize, tint, devicePixelRatioF());
  const QFontMetrics metrics(messageFont());
  const int text_height = static_cast<int>(lines_.size()) * metrics.lineSpacing();
  // Without an icon, the icon is simply left out, and the text keeps its place.
  if (!icon.isNull()) {
    painter.drawPixmap(QRectF(capsule.left() + kSideInset, capsule.center().y() - kIconSize / 2.0, kIconSize,
                              kIconSize),
                       icon, QRectF(icon.rect()));
  }
  painter.setFont(messageFont());
  painter.setPen(style::primary(palette()));
  double y = capsule.center().y() - text_height / 2.0;
  const double x = capsule.left() + kSideInset + kIconSize + kIconGap;
  for (const QString& line : lines_) {
    painter.drawText(QRectF(x, y, capsule.right() - kSideInset - x + 1, metrics.lineSpacing()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
    y += metrics.lineSpacing();
  }
}

// Returns the size layoutText last set, so layouts keep it.
QSize ToastView::sizeHint() const { return size(); }

} // namespace tdw::app
