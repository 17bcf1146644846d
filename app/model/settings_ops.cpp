/*
 * Applies a settings change to a copy, writes the copy through the core, and only then replaces
 * the model's settings.
 */
#include "model/settings_ops.h"

#include <exception>
#include <utility>

#include "model/app_model.h"
#include "model/error_message.h"

namespace tdw::app {

bool saveSetting(AppModel& model, const std::function<void(bindings::Settings&)>& change) {
  bindings::CoreApi* core = model.core();
  if (!core) return false;
  bindings::Settings next = model.settings();
  change(next);
  // A change that leaves the copy equal to the current settings writes nothing and returns false,
  // as a missing core does.
  if (next == model.settings()) return false;
  try {
    core->save_settings(next);
  } catch (const std::exception& e) {
    model.showToast(errorMessage(e), true);
    return false;
  }
  // The model is updated only after the core accepted the write.
  model.setSettings(std::move(next));
  return true;
}

std::optional<std::string> coreVersion(const AppModel& model) {
  bindings::CoreApi* core = model.core();
  return core ? std::optional<std::string>(core->version()) : std::nullopt;
}

} // namespace tdw::app
