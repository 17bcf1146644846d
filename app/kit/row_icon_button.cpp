/*
 * A fixed-size button that paints a faint rounded square, darker while pressed, with a 12 px
 * tinted symbol centred on it, and runs its action when clicked.
 */
#include "kit/row_icon_button.h"

#include <QPainter>

#include "kit/style.h"

namespace tdw::app {

RowIconButton::RowIconButton(std::string symbol, const QString& help, const QColor& tint,
                             std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), symbol_(std::move(symbol)), tint_(tint) {
  setFixedSize(sizeHint());
  setCursor(Qt::PointingHandCursor);
  // No focus policy, so clicking the button does not take keyboard focus.
  setFocusPolicy(Qt::NoFocus);
  setToolTip(style::plainToolTip(help));
  connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
    // An empty action leaves the click doing nothing.
    if (action) action();
  });
}

void RowIconButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(style::withAlpha(style::primary(palette()), isDown() ? 0.14 : 0.06));
  painter.drawRoundedRect(QRectF(rect()), 5, 5);
  constexpr int kSide = 12;
  const QPixmap image = style::tintedSymbol(symbol_, kSide, tint_, devicePixelRatioF());
  if (image.isNull()) return;
  painter.drawPixmap(QRectF((width() - kSide) / 2.0, (height() - kSide) / 2.0, kSide, kSide), image,
                     QRectF(image.rect()));
}

} // namespace tdw::app
