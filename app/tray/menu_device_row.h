#pragma once

// One device in the tray window's list: status dot, system icon, name (with
// a star for a favourite) over a one-line subtitle, and at the right edge
// the open services of an online device, or, while the row is hovered or
// selected, small connect buttons and the device's action menu. A click
// runs the list's action; a secondary click opens the action menu. The
// list keeps one row per device key and updates it in place, so a refresh
// neither flickers nor loses the hover.

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "tidewell/snapshot.h"

class QToolButton;

namespace tdw::app {

namespace bn = tdw::bindings;
class AppModel;
class DeviceIcon;
class RowIconButton;
class RowTitle;
class ServiceBadges;
class StatusDot;

class MenuDeviceRow final : public QWidget {
  Q_OBJECT
 public:
  MenuDeviceRow(AppModel& model, const bn::Device& device, std::function<void()> action,
                QWidget* parent = nullptr);

  void setDevice(const bn::Device& device);
  void setSelected(bool selected);

  const std::string& key() const { return device_.key; }
  bool isSelected() const { return selected_; }
  bool isHovering() const { return hovering_; }
  // What the row shows (for tests).
  QString title() const;
  QString subtitle() const;
  bool showsStar() const;
  bool showsBadges() const;
  bool showsButtons() const;
  std::vector<RowIconButton*> buttons() const;
  QToolButton* menuButton() const { return menu_button_; }
  // The row's background: the accent when selected, a faint fill when hovered.
  QColor fillColor() const;

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  // A row shown again starts without hover.
  void hideEvent(QHideEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  struct ButtonSet {
    bool ssh = false, vnc = false, rdp = false, web = false;
    bool operator==(const ButtonSet&) const = default;
  };
  void rebuildButtons();
  void updateTrailing();
  void updateToolTip();

  AppModel& model_;
  bn::Device device_;
  std::function<void()> action_;
  bool selected_ = false;
  bool hovering_ = false;
  bool pressed_ = false;

  StatusDot* dot_;
  DeviceIcon* icon_;
  RowTitle* text_;
  QWidget* badges_box_;
  ServiceBadges* badges_;
  QWidget* buttons_box_;
  std::vector<RowIconButton*> buttons_;
  QToolButton* menu_button_ = nullptr;
  ButtonSet button_set_;
  bool buttons_built_ = false;
};

} // namespace tdw::app
