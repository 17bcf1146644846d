#include "device/symbol_label.h"

#include <QFontMetrics>
#include <QHBoxLayout>

#include "device/style.h"

namespace tdw::app {

SymbolLabel::SymbolLabel(std::string symbol, const QString& text, const QColor& color, const QFont& font,
                         QWidget* parent)
    : QWidget(parent), symbol_(std::move(symbol)), icon_(new QLabel(this)), text_(style::plainLabel(text, this)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  const int side = QFontMetrics(font).ascent();
  icon_->setPixmap(style::tintedSymbol(symbol_, side, color, devicePixelRatioF()));
  icon_->setFixedSize(side, side);
  text_->setFont(font);
  text_->setWordWrap(true);
  QPalette palette = text_->palette();
  palette.setColor(QPalette::WindowText, color);
  text_->setPalette(palette);
  row->addWidget(icon_, 0, Qt::AlignVCenter);
  row->addWidget(text_, 0, Qt::AlignVCenter);
}

} // namespace tdw::app
