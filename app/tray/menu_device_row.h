#pragma once

// One device in the tray window's list: a device row (see device_row.h)
// with, at the right edge, the open services of an online device, or,
// while the row is hovered or selected, small connect buttons and the
// device's action menu. A secondary click opens the action menu. The list
// keeps one row per device key and updates it in place, so a refresh
// neither flickers nor loses the hover.

#include <vector>

#include "tray/device_row.h"

class QToolButton;

namespace tdw::app {

class RowIconButton;

class MenuDeviceRow final : public DeviceRow {
  Q_OBJECT
 public:
  MenuDeviceRow(AppModel& model, const bn::Device& device, std::function<void()> action,
                QWidget* parent = nullptr);

  void setDevice(const bn::Device& device);

  bool isHovering() const { return hovering_; }
  // What the row shows (for tests).
  bool showsBadges() const;
  bool showsButtons() const;
  std::vector<RowIconButton*> buttons() const;
  QToolButton* menuButton() const { return menu_button_; }
  // The row's background: the accent when selected, a faint fill when hovered.
  QColor fillColor() const override;

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  // A row shown again starts without hover.
  void hideEvent(QHideEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void selectionChanged() override;
  void changeEvent(QEvent* event) override;

 private:
  struct ButtonSet {
    bool ssh = false, vnc = false, rdp = false, web = false;
    bool operator==(const ButtonSet&) const = default;
  };
  void rebuildButtons();
  void updateTrailing();
  void updateToolTip();

  bool hovering_ = false;

  QWidget* badges_box_;
  QWidget* buttons_box_;
  std::vector<RowIconButton*> buttons_;
  QToolButton* menu_button_ = nullptr;
  ButtonSet button_set_;
  bool buttons_built_ = false;
};

} // namespace tdw::app
