#pragma once

// The services found open on a device as a row of small coloured capsules:
// "SSH", "VNC", "RDP", "WEB" (every web port folds into one) and any other
// service in upper case. A device without open ports shows nothing: the
// widget hides itself, so it takes no room and no spacing in a layout, and
// shows itself again when a later device has badges.

#include <QColor>
#include <QPalette>
#include <QString>
#include <QWidget>
#include <string>
#include <vector>

#include "tidewell/records.h"

namespace tdw::app {

namespace bn = tdw::bindings;

// The badge labels of a device, each once, SSH, VNC, RDP, WEB first and the
// others in the order their first port was listed.
std::vector<std::string> serviceBadgeLabels(const bn::Device& device);
// Green, purple, blue, orange for SSH, VNC, RDP, WEB; gray for the others.
QColor serviceBadgeColor(const std::string& label, const QPalette& palette);

class ServiceBadges final : public QWidget {
  Q_OBJECT
 public:
  ServiceBadges(const bn::Device& device, bool compact, QWidget* parent = nullptr);
  void setDevice(const bn::Device& device);

  const std::vector<std::string>& labels() const { return labels_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QFont badgeFont() const;
  QRectF badgeRect(const QString& text, double x) const;

  bool compact_;
  std::vector<std::string> labels_;
};

} // namespace tdw::app
