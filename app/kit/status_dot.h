#pragma once

// The device's state as a small filled circle: orange when its key has
// expired, else green when online, else the faint offline colour; a green
// glow whenever the device is online (also when expired). The widget is the
// dot plus a margin of kGlow on every side for the glow; the dot is centred.

#include <QWidget>

#include "tidewell/records.h"

namespace tdw::app {

namespace bn = tdw::bindings;

class StatusDot final : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kGlow = 2;

  StatusDot(const bn::Device& device, int size, QWidget* parent = nullptr);
  void setDevice(const bn::Device& device);

  static QColor fillColor(const bn::Device& device, const QPalette& palette);
  static bool glows(const bn::Device& device) { return device.online; }
  // "Schlüssel abgelaufen", "Online" or "Offline".
  static QString helpText(const bn::Device& device);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int size_;
  bool online_ = false;
  bool expired_ = false;
};

} // namespace tdw::app
