/*
 * Stacks an eliding name and a star over an eliding subtitle. set fills all three. restyle redraws
 * the star and sets the subtitle colour from the palette, at construction and again on every
 * palette change, so a theme switch recolours both.
 */
#include "tray/row_title.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "kit/elided_label.h"
#include "kit/style.h"

namespace tdw::app {

RowTitle::RowTitle(double name_points, double subtitle_points, int star_size, QWidget* parent)
    : QWidget(parent), star_size_(star_size) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(1);
  auto* title = new QHBoxLayout;
  title->setSpacing(5);
  name_ = new ElidedLabel(Qt::ElideRight, this);
  name_->setFont(style::bodyRelative(name_points, QFont::Medium));
  star_ = new QLabel(this);
  // A fixed square, so showing or hiding the star never changes the row's height.
  star_->setFixedSize(star_size_, star_size_);
  title->addWidget(name_);
  title->addWidget(star_, 0, Qt::AlignVCenter);
  // The stretch keeps the star right next to the name instead of at the far edge.
  title->addStretch(1);
  subtitle_ = new ElidedLabel(Qt::ElideRight, this);
  subtitle_->setFont(style::bodyRelative(subtitle_points));
  column->addLayout(title);
  column->addWidget(subtitle_);
  restyle();
}

void RowTitle::set(const QString& name, bool favorite, const QString& subtitle) {
  name_->setFullText(name);
  star_->setVisible(favorite);
  subtitle_->setFullText(subtitle);
}

QString RowTitle::name() const { return name_->fullText(); }
QString RowTitle::subtitle() const { return subtitle_->fullText(); }
// isHidden reads the widget's own flag, so it works before the row is ever shown.
bool RowTitle::showsStar() const { return !star_->isHidden(); }

void RowTitle::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // A palette change recolours the star and the subtitle; other changes leave them as they are.
  if (event->type() == QEvent::PaletteChange) restyle();
}

void RowTitle::restyle() {
  star_->setPixmap(style::tintedSymbol(
      "star.fill", star_size_, style::named(style::Named::Yellow, palette()), devicePixelRatioF()));
  style::setTextColor(*subtitle_, style::secondary(palette()));
}

} // namespace tdw::app
