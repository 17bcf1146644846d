/*
 * Paints the device's operating-system symbol, tinted by its online state, centred in a fixed box;
 * setDevice takes the new symbol, state and tooltip and repaints.
 */
#include "kit/device_icon.h"

#include <QPainter>
#include <cmath>

#include "kit/style.h"
#include "model/device_display.h"
#include "model/qt_text.h"
#include "model/symbols.h"

namespace tdw::app {

DeviceIcon::DeviceIcon(const bn::Device& device, int size, QWidget* parent)
    : QWidget(parent), size_(size) {
  // Fixed at the hint, size + 4 wide by size high, so layouts never stretch the icon.
  setFixedSize(sizeHint());
  setDevice(device);
}

void DeviceIcon::setDevice(const bn::Device& device) {
  symbol_ = std::string(osSymbol(device.os));
  online_ = device.online;
  setToolTip(style::plainToolTip(qs(osLabel(device))));
  update();
}

QSize DeviceIcon::sizeHint() const { return {size_ + 4, size_}; }

void DeviceIcon::paintEvent(QPaintEvent*) {
  // The symbol fills 80% of the height: size 20 gives a 16 px symbol with 2 px above and below and
  // 4 px at each side.
  const int side = static_cast<int>(std::lround(0.8 * size_));
  const QColor color = online_ ? style::primary(palette()) : style::secondary(palette());
  const QPixmap image = style::tintedSymbol(symbol_, side, color, devicePixelRatioF());
  // A null pixmap paints nothing; the box keeps its size.
  if (image.isNull()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF target((width() - side) / 2.0, (height() - side) / 2.0, side, side);
  painter.drawPixmap(target, image, QRectF(image.rect()));
}

} // namespace tdw::app
