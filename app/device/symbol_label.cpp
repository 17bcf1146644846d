/*
 * Lays out a tinted symbol, one font ascent square, to the left of a wrapping plain label in the
 * same colour and font, both pinned to the top of the row.
 */
#include "device/symbol_label.h"

#include <QFontMetrics>
#include <QHBoxLayout>

#include "kit/style.h"

namespace tdw::app {

SymbolLabel::SymbolLabel(std::string symbol, const QString& text, const QColor& color, const QFont& font,
                         QWidget* parent)
    : QWidget(parent), symbol_(std::move(symbol)), icon_(new QLabel(this)), text_(style::plainLabel(text, this)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  const int side = QFontMetrics(font).ascent();
  icon_->setPixmap(style::tintedSymbol(symbol_, side, color, devicePixelRatioF()));
  text_->setFont(font);
  text_->setWordWrap(true);
  style::setTextColor(*text_, color);
  // The symbol stands beside the first line when the text wraps.
  const int first_line = QFontMetrics(font).height();
  // Example: ascent 12 and line height 16 put the symbol 2 px down, centred on the first line; the
  // fixed height adds those 2 px so the margin does not squeeze the pixmap.
  icon_->setContentsMargins(0, (first_line - side) / 2, 0, 0);
  icon_->setFixedSize(side, side + (first_line - side) / 2);
  icon_->setAlignment(Qt::AlignTop);
  row->addWidget(icon_, 0, Qt::AlignTop);
  row->addWidget(text_, 0, Qt::AlignTop);
}

} // namespace tdw::app
