#pragma once

// The symbol of the device's operating system, `size` high and size + 4
// wide, in the primary text colour when the device is online and the
// secondary one otherwise; its tooltip names the system.

#include <QWidget>
#include <string>

#include "tidewell/records.h"

namespace tdw::app {

namespace bn = tdw::bindings;

class DeviceIcon final : public QWidget {
  Q_OBJECT
 public:
  DeviceIcon(const bn::Device& device, int size, QWidget* parent = nullptr);
  void setDevice(const bn::Device& device);

  const std::string& symbol() const { return symbol_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int size_;
  std::string symbol_;
  bool online_ = false;
};

} // namespace tdw::app
