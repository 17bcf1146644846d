#pragma once

// The inspector's first tab, read only: state and reachability (with a
// ping), addresses with copy buttons, the services found open (with a new
// probe) and the collapsible "Weitere Details".

#include <QVBoxLayout>
#include <QWidget>

#include "tidewell/records.h"

namespace tdw::app {

namespace bn = tdw::bindings;
class AppModel;

// "Dieser Computer", "Online", "Zuletzt {ago}" or "Offline".
QString deviceStateText(const bn::Device& device);
// "läuft nicht ab", or "abgelaufen " / "läuft ab " and the expiry date.
QString keyExpiryText(const bn::Device& device);

class OverviewTab final : public QWidget {
  Q_OBJECT
 public:
  OverviewTab(AppModel& model, const bn::Device& device, QWidget* parent = nullptr);
  void setDevice(const bn::Device& device);

 private:
  void rebuild();
  QWidget* statusSection();
  QWidget* connectionLine();
  QWidget* addressSection();
  QWidget* servicesSection();
  QWidget* detailsSection();
  bool showsServer() const;

  AppModel& model_;
  bn::Device device_;
  QVBoxLayout* column_;
  bool shows_server_ = false;
};

} // namespace tdw::app
