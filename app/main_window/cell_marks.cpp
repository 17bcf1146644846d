/*
 * Renders the device marks (status dot, device icon, service badges) into pixmaps for table cells,
 * keeping one reusable widget of each kind and a hash of finished images. Each public method first
 * points its widget at the device, then builds a key from the state that changes the widget's
 * appearance. It then calls cached, which either returns the stored image or renders the widget
 * once and stores the result. The widgets keep the last device they were given, so dot() and
 * icon() reflect the most recent call.
 */
#include "main_window/cell_marks.h"

#include <QPalette>

#include "kit/device_icon.h"
#include "kit/service_badges.h"
#include "kit/status_dot.h"
#include "kit/style.h"
#include "model/qt_text.h"

namespace tdw::app {
namespace {
// Cap on stored images; reaching it empties the whole cache rather than evicting single entries.
constexpr int kMaxImages = 512;
}

CellMarks::CellMarks(int dot_size, int icon_size)
    : dot_(std::make_unique<StatusDot>(bn::Device{}, dot_size)),
      icon_(std::make_unique<DeviceIcon>(bn::Device{}, icon_size)),
      badges_(std::make_unique<ServiceBadges>(bn::Device{}, true)) {}

CellMarks::~CellMarks() = default;

QPixmap CellMarks::cached(const QString& key, QWidget& widget, qreal pixel_ratio) {
  // The pixel ratio is part of the key, so the same look on a 1x and a 2x screen gets two images,
  // e.g. "dot:10:…@1" and "dot:10:…@2".
  const QString full = key + QLatin1Char('@') + QString::number(pixel_ratio);
  if (const auto found = images_.constFind(full); found != images_.constEnd()) return *found;
  // Clearing everything keeps the bookkeeping trivial; the marks still in use are simply rendered
  // again on their next request.
  if (images_.size() >= kMaxImages) images_.clear();
  const QSize size = widget.size();
  // The pixmap is sized in device pixels (a 12×12 widget at ratio 2 gives 24×24) and then tagged
  // with the ratio so it paints at logical size.
  QPixmap image(size * pixel_ratio);
  image.setDevicePixelRatio(pixel_ratio);
  image.fill(Qt::transparent);
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  images_.insert(full, image);
  return image;
}

QPixmap CellMarks::statusDot(const bn::Device& device, qreal pixel_ratio) {
  dot_->setDevice(device);
  const QString key = QStringLiteral("dot:%1%2:%3")
                          .arg(int(device.online))
                          .arg(int(device.expired))
                          .arg(dot_->palette().cacheKey());
  return cached(key, *dot_, pixel_ratio);
}

QPixmap CellMarks::deviceIcon(const bn::Device& device, const QColor& tint, qreal pixel_ratio) {
  style::setTextColor(*icon_, tint);
  icon_->setDevice(device);
  // The tint goes into the key as hex RGBA, so cells with different text colours, such as selected
  // and unselected rows, get separate images.
  const QString key =
      QStringLiteral("icon:%1:%2:%3").arg(qs(icon_->symbol())).arg(int(device.online)).arg(tint.rgba(), 0, 16);
  return cached(key, *icon_, pixel_ratio);
}

QPixmap CellMarks::serviceBadges(const bn::Device& device, qreal pixel_ratio) {
  badges_->setDevice(device);
  // No labels yields a null pixmap, and nothing is cached for that case.
  if (badges_->labels().empty()) return {};
  // cached renders at widget.size(), so the badges must be resized to fit the current labels
  // first.
  badges_->resize(badges_->sizeHint());
  QString key = QStringLiteral("badges:%1").arg(badges_->palette().cacheKey());
  for (const std::string& label : badges_->labels()) key += QLatin1Char(':') + qs(label);
  return cached(key, *badges_, pixel_ratio);
}

} // namespace tdw::app
