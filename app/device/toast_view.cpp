/*
 * Builds a toast: a message wrapped into lines by toastLines, shown beside a success or error
 * symbol in a shadowed capsule. ToastView sizes itself from the wrapped text, leaving room for the
 * shadow on every side; the inner Capsule reads the view's toast and lines each time it paints.
 * Mouse events pass through the view and its capsule to whatever lies beneath.
 */
#include "device/toast_view.h"

#include <QFontMetrics>
#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>

#include "device/style.h"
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
  // An empty message, a non-positive width or a non-positive line count gives no lines.
  if (message.isEmpty() || width <= 0 || max_lines <= 0) return lines;
  QString text = message;
  // Newlines become Unicode line separators, which QTextLayout treats as forced breaks within one
  // paragraph.
  text.replace(QLatin1Char('\n'), QChar::LineSeparator);
  QTextLayout layout(text, font);
  QTextOption option;
  // Words wider than the line break mid-word rather than overflowing.
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  const QFontMetrics metrics(font);
  while (true) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    // Example: max_lines 2 and a message needing four lines give the first line, then everything
    // from the second line's start squeezed into one line with an ellipsis.
    if (lines.size() == max_lines - 1) {
      // The last line takes the rest of the text, cut at the end.
      QString rest = text.mid(line.textStart());
      // Forced breaks in the rest become spaces so the shortened last line stays a single line.
      rest.replace(QChar::LineSeparator, QLatin1Char(' '));
      lines << metrics.elidedText(rest, Qt::ElideRight, width);
      break;
    }
    // Separators and surrounding spaces are dropped so each line draws as one trimmed line.
    lines << text.mid(line.textStart(), line.textLength()).remove(QChar::LineSeparator).trimmed();
  }
  layout.endLayout();
  return lines;
}

// The capsule itself; its parent fades it, its own effect draws the shadow.
class ToastView::Capsule final : public QWidget {
 public:
  explicit Capsule(ToastView& view) : QWidget(&view), view_(view) {
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, 38));
    shadow->setBlurRadius(16);
    shadow->setOffset(0, 2);
    setGraphicsEffect(shadow);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The radius is capped at 22: a one-line toast becomes a full pill, a taller one keeps rounded
    // corners instead of turning into an oval.
    const double radius = std::min(capsule.height() / 2.0, 22.0);
    QColor background = palette().color(QPalette::Window);
    background.setAlphaF(0.96f);
    painter.setBrush(background);
    painter.setPen(QPen(style::withAlpha(style::primary(palette()), 0.08), 1.0));
    painter.drawRoundedRect(capsule, radius, radius);

    const bool error = view_.toast_.is_error;
    const QColor tint = style::named(error ? style::Named::Orange : style::Named::Green, palette());
    const QPixmap icon = style::tintedSymbol(error ? "exclamationmark.triangle.fill" : "checkmark.circle.fill",
                                             kIconSize, tint, devicePixelRatioF());
    const QFontMetrics metrics(messageFont());
    // Height of the whole text block, used to centre the lines vertically in the capsule.
    const int text_height = static_cast<int>(view_.lines_.size()) * metrics.lineSpacing();
    // Without a symbol the text keeps its place; the symbol's column stays reserved.
    if (!icon.isNull()) {
      painter.drawPixmap(QRectF(kSideInset, (height() - kIconSize) / 2.0, kIconSize, kIconSize), icon,
                         QRectF(icon.rect()));
    }
    painter.setFont(messageFont());
    painter.setPen(style::primary(palette()));
    int y = (height() - text_height) / 2;
    const int x = kSideInset + kIconSize + kIconGap;
    for (const QString& line : view_.lines_) {
      painter.drawText(QRect(x, y, width() - x - kSideInset, metrics.lineSpacing()),
                       Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
      y += metrics.lineSpacing();
    }
  }

 private:
  ToastView& view_;
};

ToastView::ToastView(const Toast& toast, int max_width, QWidget* parent)
    : QWidget(parent), toast_(toast), capsule_(new Capsule(*this)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setToolTip({});
  layoutText(max_width);
}

void ToastView::setMaxWidth(int max_width) { layoutText(max_width); }

void ToastView::layoutText(int max_width) {
  const QString message = qs(toast_.message);
  // Width taken by everything but the text: shadow margins, side insets, symbol and gap.
  const int chrome = 2 * kShadowMargin + 2 * kSideInset + kIconSize + kIconGap;
  // The text column is at least 40 px even when max_width leaves less, so the toast may then be
  // wider than max_width.
  const int text_room = std::max(40, max_width - chrome);
  lines_ = toastLines(message, messageFont(), text_room);
  const QFontMetrics metrics(messageFont());
  int text_width = 0;
  for (const QString& line : lines_) text_width = std::max(text_width, metrics.horizontalAdvance(line));
  // An empty message still counts one line, and the symbol's height is a floor, so the capsule
  // never collapses.
  const int text_height = std::max(static_cast<int>(lines_.size()), 1) * metrics.lineSpacing();
  const QSize capsule(2 * kSideInset + kIconSize + kIconGap + text_width,
                      2 * kTopInset + std::max(text_height, kIconSize));
  capsule_->setGeometry(kShadowMargin, kShadowMargin, capsule.width(), capsule.height());
  // The view is the capsule plus kShadowMargin on each side, the room the drop shadow's blur and
  // offset draw into.
  resize(capsule.width() + 2 * kShadowMargin, capsule.height() + 2 * kShadowMargin);
  capsule_->update();
}

// The hint is the size layoutText set, so layouts keep the toast at its computed size.
QSize ToastView::sizeHint() const { return size(); }

} // namespace tdw::app
