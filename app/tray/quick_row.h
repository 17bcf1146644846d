#pragma once

// One result of the quick-connect panel: status dot, system icon, name
// (with a star for a favourite) over a one-line subtitle, the open services
// and, when the snapshot spans two or more servers, the device's server.
// The selected row is tinted. A click runs the panel's action.

#include <QWidget>
#include <functional>

#include "tidewell/snapshot.h"

namespace tdw::app {

namespace bn = tdw::bindings;
class AppModel;
class DeviceIcon;
class ElidedLabel;
class RowTitle;
class ServiceBadges;
class StatusDot;

class QuickRow final : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 48;

  QuickRow(AppModel& model, const bn::Device& device, std::function<void()> action, QWidget* parent = nullptr);

  void setDevice(const bn::Device& device);
  void setSelected(bool selected);

  const std::string& key() const { return device_.key; }
  bool isSelected() const { return selected_; }
  QString title() const;
  QString subtitle() const;
  bool showsStar() const;
  // The server name shown at the right edge, empty when none is shown.
  QString serverName() const;
  QColor fillColor() const;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  AppModel& model_;
  bn::Device device_;
  std::function<void()> action_;
  bool selected_ = false;
  bool pressed_ = false;

  StatusDot* dot_;
  DeviceIcon* icon_;
  RowTitle* text_;
  ServiceBadges* badges_;
  ElidedLabel* server_;
};

} // namespace tdw::app
