/*
 * Builds two centred placeholder widgets. ContentPlaceholder stacks a faint symbol, a bold title
 * and a secondary-coloured description between equal stretches. BusyPlaceholder stacks an
 * indeterminate progress bar above a line of text. The symbol is a pixmap tinted from the current
 * palette, so it is repainted whenever the palette changes to keep its colour in step.
 */
#include "main_window/content_placeholder.h"

#include <QEvent>
#include <QProgressBar>
#include <QVBoxLayout>

#include "kit/style.h"

namespace tdw::app {
namespace {

constexpr int kSymbolSize = 44;

// Centred horizontally but top-aligned, with wrapping, so a long title or description breaks into
// lines instead of widening the column.
QLabel* centredLabel(QWidget* parent) {
  QLabel* label = style::plainLabel(QString(), parent);
  label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  label->setWordWrap(true);
  return label;
}

} // namespace

ContentPlaceholder::ContentPlaceholder(std::string symbol, const QString& title, const QString& description,
                                       QWidget* parent)
    : QWidget(parent), symbol_(std::move(symbol)), icon_(new QLabel(this)), title_(centredLabel(this)),
      description_(centredLabel(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 24, 24, 24);
  layout->setSpacing(6);
  // This stretch and the one after the description share the spare height equally, which centres
  // the block vertically.
  layout->addStretch(1);
  icon_->setAlignment(Qt::AlignCenter);
  layout->addWidget(icon_, 0, Qt::AlignHCenter);
  layout->addSpacing(6);
  QFont title_font = style::font(style::TextStyle::Title3, QFont::DemiBold);
  title_->setFont(title_font);
  layout->addWidget(title_);
  // The description colour is taken once from the palette at construction.
  style::setTextColor(*description_, style::secondary(palette()));
  layout->addWidget(description_);
  layout->addStretch(1);
  // The texts are set through the setters so that an empty description starts hidden.
  setTitle(title);
  setDescription(description);
  paintSymbol();
}

void ContentPlaceholder::setTitle(const QString& title) { title_->setText(title); }

void ContentPlaceholder::setDescription(const QString& description) {
  description_->setText(description);
  // An empty description is hidden so it leaves no gap below the title.
  description_->setVisible(!description.isEmpty());
}

void ContentPlaceholder::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Handled after the base class, so palette() already returns the new palette when the symbol is
  // repainted.
  if (event->type() == QEvent::PaletteChange) paintSymbol();
}

void ContentPlaceholder::paintSymbol() {
  // Drawn at 44 px in the secondary colour at 80% alpha and at the widget's device pixel ratio, so
  // it stays sharp on high-density screens.
  const QPixmap image = style::tintedSymbol(symbol_, kSymbolSize, style::withAlpha(style::secondary(palette()), 0.8),
                                            devicePixelRatioF());
  icon_->setPixmap(image);
  // When tintedSymbol yields a null image, the label is hidden so it takes no room in the layout.
  icon_->setVisible(!image.isNull());
}

BusyPlaceholder::BusyPlaceholder(const QString& text, QWidget* parent)
    : QWidget(parent), text_(style::plainLabel(text, this)) {
  auto* layout = new QVBoxLayout(this);
  layout->addStretch(1);
  auto* bar = new QProgressBar(this);
  // A range of 0 to 0 makes the QProgressBar indeterminate, showing activity without progress.
  bar->setRange(0, 0);
  bar->setTextVisible(false);
  bar->setFixedWidth(140);
  layout->addWidget(bar, 0, Qt::AlignHCenter);
  style::setTextColor(*text_, style::secondary(palette()));
  layout->addWidget(text_, 0, Qt::AlignHCenter);
  layout->addStretch(1);
}

} // namespace tdw::app
