#pragma once

// The part the tray window's device rows and the quick-connect panel's
// results share: status dot, system icon, name (with a star for a
// favourite) over a one-line subtitle, the open services, a rounded fill
// for the selected (or hovered) row, and a click that runs the list's
// action. The sizes differ per list and are given as a layout.

#include <QColor>
#include <QMargins>
#include <QWidget>
#include <functional>
#include <string>

#include "tidewell/snapshot.h"

class QHBoxLayout;

namespace tdw::app {

namespace bn = tdw::bindings;
class AppModel;
class DeviceIcon;
class RowTitle;
class ServiceBadges;
class StatusDot;

struct DeviceRowLayout {
  QMargins margins;
  int spacing;
  int dot_size;
  int icon_size;
  double title_points;    // against a 13-point body text
  double subtitle_points; // likewise
  int star_size;
  bool compact_badges;
  double fill_radius;
};

class DeviceRow : public QWidget {
  Q_OBJECT
 public:
  void setSelected(bool selected);

  const std::string& key() const { return device_.key; }
  bool isSelected() const { return selected_; }
  // What the row shows (for tests).
  QString title() const;
  QString subtitle() const;
  bool showsStar() const;
  // The row's background, transparent for none.
  virtual QColor fillColor() const = 0;

 protected:
  // Builds dot, icon and title into the row; the badges are made but left
  // for the row to place.
  DeviceRow(AppModel& model, const bn::Device& device, std::function<void()> action,
            const DeviceRowLayout& layout, QWidget* parent);

  // Shows `device_` in the shared parts, under the given subtitle.
  void showDevice(const QString& subtitle);
  QHBoxLayout& row() const { return *row_; }
  // After the selection changed, before the repaint.
  virtual void selectionChanged() {}

  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

  AppModel& model_;
  bn::Device device_;
  ServiceBadges* badges_;

 private:
  std::function<void()> action_;
  double fill_radius_;
  bool selected_ = false;
  bool pressed_ = false;
  QHBoxLayout* row_;
  StatusDot* dot_;
  DeviceIcon* icon_;
  RowTitle* text_;
};

} // namespace tdw::app
