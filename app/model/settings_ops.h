#pragma once

// The core's settings as the windows store them, and what the core tells
// about itself.

#include <functional>
#include <optional>
#include <string>

#include "tidewell/settings.h"

namespace tdw::app {

class AppModel;

// The one way a control stores a change of the core's settings: a copy of
// the model's settings with only the control's field changed is written
// through the core and then becomes the model's settings. Nothing happens
// without a core or when the copy equals the current settings; a failure
// shows the error as a toast and leaves the model's settings unchanged, so
// the control goes back to the stored value when it shows them again.
// Returns whether the new settings were stored.
bool saveSetting(AppModel& model, const std::function<void(bindings::Settings&)>& change);

// The core's version; nothing without a core.
std::optional<std::string> coreVersion(const AppModel& model);

} // namespace tdw::app
