#pragma once

// The shared device marks (status dot, system icon, service badges) as
// images for drawing inside table cells. A widget painted from within
// another widget's paint event does not reach the screen, so each mark is
// rendered into an image once per look and then reused.

#include <QColor>
#include <QHash>
#include <QPixmap>
#include <QString>
#include <memory>

#include "tidewell/records.h"

namespace tdw::app {

namespace bn = tdw::bindings;
class DeviceIcon;
class ServiceBadges;
class StatusDot;

class CellMarks final {
 public:
  CellMarks(int dot_size, int icon_size);
  ~CellMarks();

  QPixmap statusDot(const bn::Device& device, qreal pixel_ratio);
  // The icon drawn in `tint` (the primary text colour of the cell).
  QPixmap deviceIcon(const bn::Device& device, const QColor& tint, qreal pixel_ratio);
  // Null when the device has no badges.
  QPixmap serviceBadges(const bn::Device& device, qreal pixel_ratio);

  // The marks as widgets, set to the device last asked for (tooltips).
  StatusDot& dot() const { return *dot_; }
  DeviceIcon& icon() const { return *icon_; }

 private:
  QPixmap cached(const QString& key, QWidget& widget, qreal pixel_ratio);

  std::unique_ptr<StatusDot> dot_;
  std::unique_ptr<DeviceIcon> icon_;
  std::unique_ptr<ServiceBadges> badges_;
  QHash<QString, QPixmap> images_;
};

} // namespace tdw::app
