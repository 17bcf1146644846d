#pragma once

// The inspector's header: the system icon with the status dot on its
// corner, the device's name, a subtitle (given name and state), a warning
// line for an expired key or a device this computer cannot reach, and the
// notification bell (edited in the draft) and favourite star (saved at once).

#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include "kit/elided_label.h"
#include "tidewell/records.h"

namespace tdw::app {

namespace bn = tdw::bindings;
class AppModel;
class MetaDraft;
class StatusDot;
class SymbolLabel;

// The given name when it differs from the name, then the state, joined by " · ".
QString detailSubtitle(const bn::Device& device);

class DetailHeader final : public QWidget {
  Q_OBJECT
 public:
  DetailHeader(AppModel& model, const bn::Device& device, MetaDraft& draft, QWidget* parent = nullptr);
  void setDevice(const bn::Device& device);

  ElidedLabel* nameLabel() const { return name_; }
  ElidedLabel* subtitleLabel() const { return subtitle_; }
  // The warning line, none when nothing is wrong.
  SymbolLabel* warning() const { return warning_; }
  QToolButton* bell() const { return bell_; }
  QToolButton* star() const { return star_; }

 private:
  void updateBell();
  void updateStar();
  void updateWarning();

  AppModel& model_;
  bn::Device device_;
  MetaDraft& draft_;
  QWidget* icon_block_;
  StatusDot* dot_;
  ElidedLabel* name_;
  ElidedLabel* subtitle_;
  SymbolLabel* warning_ = nullptr;
  QVBoxLayout* names_;
  QToolButton* bell_;
  QToolButton* star_;
};

} // namespace tdw::app
