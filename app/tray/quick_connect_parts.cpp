/*
 * Draws the two small widgets of the quick-connect card by hand. The action chip works out its
 * capsule size from fixed paddings, the symbol size and the label's width. It repaints with a
 * stronger or lighter fill depending on whether the action was chosen. The key hint measures and
 * paints a rounded key cap followed by its label, both sized from two relative fonts. In both
 * widgets sizeHint and paintEvent repeat the same arithmetic, so a change to one has to be made in
 * the other.
 */
#include "tray/quick_connect_parts.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "kit/style.h"
#include "model/connect_kinds.h"
#include "model/qt_text.h"

namespace tdw::app {
namespace {

// Pixel sizes of the chip: the symbol's edge, the padding left and right, the padding above and
// below, and the gap between symbol and label.
constexpr int kChipSymbol = 14;
constexpr int kChipSide = 9;
constexpr int kChipTop = 5;
constexpr int kChipGap = 5;

QFont chipFont() { return style::bodyRelative(12, QFont::DemiBold); }

} // namespace

ActionChip::ActionChip(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setToolTip(QStringLiteral("Tab wechselt die Aktion"));
}

void ActionChip::setAction(bn::ConnectKind kind, bool chosen) {
  // Unchanged input returns early to avoid a needless relayout; the label width depends on the
  // kind, so updateGeometry has to come before update.
  if (kind == kind_ && chosen == chosen_) return;
  kind_ = kind;
  chosen_ = chosen;
  updateGeometry();
  update();
}

QString ActionChip::label() const { return qs(kindId(kind_)); }

QSize ActionChip::sizeHint() const {
  const QFontMetrics metrics(chipFont());
  // The taller of text line and symbol, plus the padding above and below; a 17-pixel font line
  // gives 17 + 2 × 5 = 27.
  const int height = std::max(metrics.height(), kChipSymbol) + 2 * kChipTop;
  // Left padding, symbol, gap, label and right padding: a 30-pixel label gives 9 + 14 + 5 + 30 + 9
  // = 67.
  return {kChipSide + kChipSymbol + kChipGap + metrics.horizontalAdvance(label()) + kChipSide, height};
}

void ActionChip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
  const QColor accent = style::accent(palette());
  const QRectF capsule = QRectF(rect());
  painter.setPen(Qt::NoPen);
  painter.setBrush(style::withAlpha(accent, backgroundAlpha()));
  // Radii of half the height turn the rectangle into a pill whatever height the layout gives.
  painter.drawRoundedRect(capsule, capsule.height() / 2.0, capsule.height() / 2.0);
  const QPixmap symbol = style::tintedSymbol(kindSymbol(kind_), kChipSymbol, accent, devicePixelRatioF());
  // Centres the symbol vertically in the height actually given, not in the hinted one.
  const double top = (height() - kChipSymbol) / 2.0;
  // Without a symbol only the text is drawn, still starting after the symbol's slot.
  if (!symbol.isNull()) {
    painter.drawPixmap(QRectF(kChipSide, top, kChipSymbol, kChipSymbol), symbol, QRectF(symbol.rect()));
  }
  painter.setFont(chipFont());
  painter.setPen(accent);
  // The text box starts after symbol and gap and runs past the right edge; left alignment keeps
  // the label at its start.
  painter.drawText(QRect(kChipSide + kChipSymbol + kChipGap, 0, width(), height()),
                   Qt::AlignLeft | Qt::AlignVCenter, label());
}

KeyHint::KeyHint(const QString& key, const QString& label, QWidget* parent)
    : QWidget(parent), key_(key), label_(label) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QFont KeyHint::capFont() const { return style::bodyRelative(10.5, QFont::DemiBold); }
QFont KeyHint::labelFont() const { return style::bodyRelative(11); }

QSize KeyHint::sizeHint() const {
  const QFontMetrics cap(capFont());
  const QFontMetrics label(labelFont());
  // 4 pixels of padding on each side of the key, a 4-pixel gap, then the label's width.
  const int width = 4 + cap.horizontalAdvance(key_) + 4 + 4 + label.horizontalAdvance(label_);
  // The cap is 2 pixels taller than its font line; the widget takes whichever of cap and label is
  // taller.
  return {width, std::max(cap.height() + 2, label.height())};
}

void KeyHint::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor color = style::secondary(palette());
  const QFontMetrics cap(capFont());
  // Must match the width used in sizeHint, or the label would overlap the cap or leave a gap.
  const int cap_width = 4 + cap.horizontalAdvance(key_) + 4;
  const int cap_height = cap.height() + 2;
  const QRectF cap_rect(0, (height() - cap_height) / 2.0, cap_width, cap_height);
  painter.setPen(Qt::NoPen);
  // A faint fill of 8 % of the primary colour marks the cap.
  painter.setBrush(style::withAlpha(style::primary(palette()), 0.08));
  painter.drawRoundedRect(cap_rect, 3, 3);
  painter.setPen(color);
  painter.setFont(capFont());
  painter.drawText(cap_rect, Qt::AlignCenter, key_);
  painter.setFont(labelFont());
  painter.drawText(QRect(cap_width + 4, 0, width() - cap_width - 4, height()), Qt::AlignLeft | Qt::AlignVCenter,
                   label_);
}

} // namespace tdw::app
