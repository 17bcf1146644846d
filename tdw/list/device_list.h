#pragma once

// `tdw list`: the user's devices from one refresh through the core, the way
// the application starts its core: the user's configuration and cache
// folders, the keyring and the configured servers, or in demo mode the
// demonstration devices. No port probes.

#include <optional>
#include <string>
#include <vector>

namespace tdw::helper {

// The device table (device_table.h) of the devices that could be read, and
// what went wrong, one German line each without line feed: the core's error
// when the core cannot start or the refresh fails (then there is no table),
// else one line for the local client when it could not be read and one per
// server whose devices could not be read, each with the core's error.
struct DeviceList {
  std::optional<std::string> table;
  std::vector<std::string> problems;
};

DeviceList refreshedDeviceList();

} // namespace tdw::helper
