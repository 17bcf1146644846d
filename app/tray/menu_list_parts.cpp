/*
 * Builds the parts of the tray list other than the device rows. A section title is two labels, the
 * count hidden until setCount gives it a value. The offline header paints itself and turns its
 * chevron between 0 and 90 degrees; a short animation feeds the angle into angle_. The loading
 * state centres a spinner. The empty state stacks a tinted symbol, a wrapping title and an
 * optional orange error line, and repaints the symbol whenever the palette changes.
 */
#include "tray/menu_list_parts.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "kit/spinner.h"
#include "kit/style.h"
#include "model/qt_text.h"

namespace tdw::app {
namespace {

constexpr int kChevronSize = 9;
constexpr int kEmptySymbolSize = 28;

// Shared by the section titles and the offline header, so all headings use the same font.
QFont headerFont() { return style::bodyRelative(10.5, QFont::DemiBold); }

} // namespace

SectionTitle::SectionTitle(const QString& title, QWidget* parent) : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(10, 8, 10, 3);
  title_ = style::plainLabel(title.toUpper(), this);
  count_ = style::plainLabel(QString(), this);
  for (QLabel* label : {title_, count_}) label->setFont(headerFont());
  style::setTextColor(*title_, style::secondary(palette()));
  style::setTextColor(*count_, style::tertiary(palette()));
  layout->addWidget(title_);
  layout->addWidget(count_);
  layout->addStretch(1);
  // Hidden until setCount gives a value, so a new title shows only its name.
  count_->hide();
}

void SectionTitle::setCount(std::optional<int> count) {
  count_->setVisible(count.has_value());
  // An empty optional hides the count but keeps its old text; text() ignores that text because it
  // checks visibility first.
  if (count) count_->setText(QString::number(*count));
}

QString SectionTitle::text() const {
  // Example: title "Online" with count 3 gives "ONLINE 3"; with the count hidden it gives
  // "ONLINE".
  return count_->isHidden() ? title_->text() : title_->text() + QLatin1Char(' ') + count_->text();
}

OfflineHeader::OfflineHeader(QWidget* parent) : QAbstractButton(parent) {
  setFont(headerFont());
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  turn_.setDuration(180);
  turn_.setEasingCurve(QEasingCurve::InOutQuad);
  // Each animation step stores the current angle and repaints, and paintEvent rotates the chevron
  // by that angle.
  connect(&turn_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    angle_ = value.toDouble();
    update();
  });
}

void OfflineHeader::setCount(int count) {
  // An unchanged count skips the repaint.
  if (count == count_) return;
  count_ = count;
  update();
}

void OfflineHeader::setExpanded(bool expanded) {
  if (expanded == expanded_) return;
  expanded_ = expanded;
  const double target = expanded ? 90.0 : 0.0;
  // While the header is hidden, the chevron jumps straight to its end angle, so it is not seen
  // turning when the header next appears.
  if (!isVisible()) {
    turn_.stop();
    angle_ = target;
    update();
    return;
  }
  // Stopping first and starting from the current angle lets a quick second toggle reverse the turn
  // midway without a jump.
  turn_.stop();
  turn_.setStartValue(angle_);
  turn_.setEndValue(target);
  turn_.start();
}

QString OfflineHeader::text() const { return QStringLiteral("OFFLINE %1").arg(count_); }

QSize OfflineHeader::sizeHint() const {
  const QFontMetrics metrics(font());
  // Width is a 10 px margin, the chevron, a 4 px gap, the text, 4 more and a 10 px margin.
  // Example: a 9 px chevron and text 60 px wide give 97. The height adds the same 8 and 3 px top
  // and bottom margins that SectionTitle uses.
  return {10 + kChevronSize + 4 + metrics.horizontalAdvance(text()) + 4 + 10, 8 + metrics.height() + 3};
}

void OfflineHeader::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
  const QFontMetrics metrics(font());
  const int top = 8;
  const int mid = top + metrics.height() / 2;
  const QPixmap chevron =
      style::tintedSymbol("chevron.right", kChevronSize, style::secondary(palette()), devicePixelRatioF());
  painter.save();
  // Rotates about the chevron's centre: move the origin there, rotate, then draw the pixmap
  // centred on the origin.
  painter.translate(10 + kChevronSize / 2.0, mid);
  painter.rotate(angle_);
  if (!chevron.isNull()) {
    painter.drawPixmap(QRectF(-kChevronSize / 2.0, -kChevronSize / 2.0, kChevronSize, kChevronSize), chevron,
                       QRectF(chevron.rect()));
  }
  painter.restore();
  // The word and the count are drawn separately so that each can have its own colour.
  int x = 10 + kChevronSize + 4;
  painter.setPen(style::secondary(palette()));
  const QString title = QStringLiteral("OFFLINE");
  painter.drawText(QPoint(x, top + metrics.ascent()), title);
  x += metrics.horizontalAdvance(title) + 4;
  painter.setPen(style::tertiary(palette()));
  painter.drawText(QPoint(x, top + metrics.ascent()), QString::number(count_));
}

LoadingState::LoadingState(QWidget* parent) : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(40, 40, 40, 40);
  layout->addStretch(1);
  layout->addWidget(new Spinner(20, this));
  layout->addStretch(1);
}

EmptyState::EmptyState(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 40, 0, 40);
  layout->setSpacing(8);
  icon_ = new QLabel(this);
  icon_->setAlignment(Qt::AlignCenter);
  title_ = style::plainLabel(QString(), this);
  title_->setAlignment(Qt::AlignCenter);
  title_->setWordWrap(true);
  style::setTextColor(*title_, style::secondary(palette()));
  error_ = style::plainLabel(QString(), this);
  error_->setAlignment(Qt::AlignCenter);
  error_->setWordWrap(true);
  error_->setFont(style::font(style::TextStyle::Caption));
  style::setTextColor(*error_, style::named(style::Named::Orange, palette()));
  layout->addWidget(icon_);
  layout->addWidget(title_);
  layout->addWidget(error_);
}

void EmptyState::set(const QString& symbol, const QString& title, const std::optional<QString>& error) {
  // The symbol pixmap is rendered again only when the symbol name changes.
  if (symbol != symbol_) {
    symbol_ = symbol;
    paintSymbol();
  }
  title_->setText(title);
  // No error hides the error line and clears its text.
  error_->setVisible(error.has_value());
  error_->setText(error.value_or(QString()));
}

QString EmptyState::title() const { return title_->text(); }

std::optional<QString> EmptyState::error() const {
  if (error_->isHidden()) return std::nullopt;
  return error_->text();
}

void EmptyState::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The symbol is a pre-tinted pixmap, so it does not follow a new palette on its own.
  if (event->type() == QEvent::PaletteChange) paintSymbol();
}

void EmptyState::paintSymbol() {
  icon_->setPixmap(style::tintedSymbol(utf8(symbol_), kEmptySymbolSize, style::tertiary(palette()),
                                       devicePixelRatioF()));
}

} // namespace tdw::app
