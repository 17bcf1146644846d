#pragma once

// The "Info" pane: the application's icon, name and description, the
// versions of the application and the core, and the version and path of
// the local tailscale client as the last snapshot reports them.

#include <QString>
#include <QWidget>
#include <optional>

#include "tidewell/snapshot.h"

class QLabel;

namespace tdw::app {

class AppModel;

// "Version {app} · Core {core}", each "?" when unknown or empty.
QString aboutVersionLine(const QString& app_version, const std::optional<std::string>& core_version);
// "Tailscale {version or ?} · {path or nothing}".
QString aboutClientLine(const bindings::LocalState& local);

class AboutSettings final : public QWidget {
  Q_OBJECT
 public:
  explicit AboutSettings(AppModel& model, QWidget* parent = nullptr);

 private:
  void showLines();

  AppModel& model_;
  QLabel* version_;
  QLabel* client_;
};

} // namespace tdw::app
