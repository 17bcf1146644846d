#pragma once

// What the windows change in a device's own metadata through the core: the
// favourite mark, the edited fields of the inspector, and the SSH command
// to copy. Each does nothing without a core, turns a failure into an error
// toast and hands the core's new snapshot to the model.

#include <string>

#include "tidewell/records.h"

namespace tdw::app {

class AppModel;

namespace device_meta {

namespace bn = tdw::bindings;

// Inverts the stored favourite mark of the device (reading the stored
// metadata first, so newer edits survive).
void toggleFavorite(AppModel& model, const std::string& device_key);
// Stores the edited metadata; the favourite mark stays the one the core
// holds, since the star writes it on its own.
void save(AppModel& model, const std::string& device_key, bn::DeviceMeta meta);
// Copies the core's SSH command line for the device, or shows why not.
void copySshCommand(AppModel& model, const std::string& device_key);

} // namespace device_meta
} // namespace tdw::app
