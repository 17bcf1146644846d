/*
 * Carries out the device metadata edits through the core. Each entry point takes the core from the
 * model and returns at once when there is none. A thrown std::exception becomes an error toast and
 * ends the call there. Only after a successful write does the model get the core's fresh snapshot.
 */
#include "model/device_meta_ops.h"

#include <exception>
#include <utility>

#include "model/app_model.h"
#include "model/error_message.h"

namespace tdw::app::device_meta {
namespace {

void takeSnapshot(AppModel& model, bn::CoreApi& core) {
  // When the core yields no snapshot, the model keeps the one it already has.
  if (auto snapshot = core.snapshot()) model.setSnapshot(std::move(*snapshot));
}

} // namespace

void toggleFavorite(AppModel& model, const std::string& device_key) {
  bn::CoreApi* core = model.core();
  if (!core) return;
  try {
    bn::DeviceMeta meta = core->device_meta(device_key);
    meta.favorite = !meta.favorite;
    core->save_device_meta(device_key, meta);
  } catch (const std::exception& e) {
    model.showToast(errorMessage(e), true);
    return;
  }
  takeSnapshot(model, *core);
}

void save(AppModel& model, const std::string& device_key, bn::DeviceMeta meta) {
  bn::CoreApi* core = model.core();
  if (!core) return;
  try {
    // The favourite passed in by the caller is discarded in favour of the stored one, so a star
    // set while the inspector was open is not reverted.
    meta.favorite = core->device_meta(device_key).favorite;
    core->save_device_meta(device_key, meta);
  } catch (const std::exception& e) {
    model.showToast(errorMessage(e), true);
    return;
  }
  takeSnapshot(model, *core);
}

void copySshCommand(AppModel& model, const std::string& device_key) {
  bn::CoreApi* core = model.core();
  if (!core) return;
  std::string command;
  try {
    command = core->ssh_command(device_key);
  } catch (const std::exception& e) {
    model.showToast(errorMessage(e), true);
    return;
  }
  // The clipboard is filled only when the core returned a command; a failure shows its message and
  // copies nothing.
  model.copy(command, "SSH-Befehl");
}

} // namespace tdw::app::device_meta
