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

// How an action ended: a device action whose device is not in the snapshot
// (or that names none) ends DeviceNotFound, every other action Done.
enum class UrlOutcome { Done, DeviceNotFound };

// Runs the action, then tells `ran` (when given) how it ended. Actions that
// need devices wait, when the model has no snapshot yet, until the running
// refresh (or a new one) has ended and its snapshot is shown; `ran` is told
// once they have run, and not at all when the model is gone before.
void dispatchUrlAction(const UrlAction& action, AppModel& model, const UrlTargets& targets,
                       std::function<void(UrlOutcome)> ran = {});

} // namespace tdw::app
