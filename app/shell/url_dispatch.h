#pragma once

// Carries out a URL action on the model and the application's windows.

#include <QString>
#include <functional>
#include <optional>

#include "shell/url_action.h"

namespace tdw::app {

class AppModel;

// The windows a URL action may open.
struct UrlTargets {
  std::function<void()> showPreviewMenu;
  std::function<void(const std::optional<QString>& query)> showQuickConnect;
  std::function<void(const std::optional<QString>& tab)> openSettings;
};

// Runs the action. Actions that need devices wait, when the model has no
// snapshot yet, until the running refresh (or a new one) has ended and its
// snapshot is shown.
void dispatchUrlAction(const UrlAction& action, AppModel& model, const UrlTargets& targets);

} // namespace tdw::app
