#pragma once

// One result of the quick-connect panel: a device row (see device_row.h)
// with the open services and, when the snapshot spans two or more servers,
// the device's server at the right edge. The selected row is tinted.

#include "tray/device_row.h"

namespace tdw::app {

class ElidedLabel;

class QuickRow final : public DeviceRow {
  Q_OBJECT
 public:
  static constexpr int kHeight = 48;

  QuickRow(AppModel& model, const bn::Device& device, std::function<void()> action, QWidget* parent = nullptr);

  void setDevice(const bn::Device& device);

  // The server name shown at the right edge, empty when none is shown.
  QString serverName() const;
  QColor fillColor() const override;

 private:
  ElidedLabel* server_;
};

} // namespace tdw::app
