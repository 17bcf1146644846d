#pragma once

// The group "Lokaler Tailscale-Client" of the server pane: the local
// client's login profiles, the active one marked, with "Wechseln" for the
// others.

#include <QGroupBox>
#include <vector>

#include "tidewell/settings.h"

class QVBoxLayout;

namespace tdw::app {

class LocalProfilesBox final : public QGroupBox {
  Q_OBJECT
 public:
  explicit LocalProfilesBox(QWidget* parent = nullptr);

  void setProfiles(const std::vector<bindings::LocalProfile>& profiles);

 signals:
  void switchRequested(const bindings::LocalProfile& profile);

 private:
  QVBoxLayout* rows_;
  std::vector<bindings::LocalProfile> profiles_;
};

} // namespace tdw::app
