#pragma once

// Carries out a URL action on the model and the application's windows.

#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "shell/url_action.h"

namespace tdw::app {

class AppModel;

// The windows a URL action may open.
struct UrlTargets {
  std::function<void()> showPreviewMenu;
  std::function<void(const std::optional<QString>& query)> showQuickConnect;
  std::function<void(const std::optional<QString>& tab)> openSettings;
};

// How an action ended: a device action that names no device, or whose
// device is not in the snapshot, ends DeviceNotFound; one that found no
// snapshot to look in (the core did not start, or the refresh failed)
// NoDeviceList, with the reason as the user reads it; every other action
// Done.
struct UrlOutcome {
  enum class Kind { Done, DeviceNotFound, NoDeviceList };
  Kind kind = Kind::Done;
  std::string reason;

  static UrlOutcome done() { return {}; }
  static UrlOutcome deviceNotFound() { return {Kind::DeviceNotFound, {}}; }
  static UrlOutcome noDeviceList(std::string reason) { return {Kind::NoDeviceList, std::move(reason)}; }
  bool operator==(const UrlOutcome&) const = default;
};

// Runs the action, then tells `ran` (when given) how it ended. Actions that
// need devices wait, when the model has no snapshot yet, until the running
// refresh (or a new one) has ended and its snapshot is shown; `ran` is told
// once they have run, and not at all when the model is gone before. An
// action that waited runs only when `stillWanted` (when given) says so by
// then; otherwise nothing happens and `ran` is not told.
void dispatchUrlAction(const UrlAction& action, AppModel& model, const UrlTargets& targets,
                       std::function<void(UrlOutcome)> ran = {}, std::function<bool()> stillWanted = {});

} // namespace tdw::app
