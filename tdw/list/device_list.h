#pragma once

// `tdw list`: the user's devices from one refresh through the core, the way
// the application starts its core: the user's configuration and cache
// folders, the keyring and the configured servers, or in demo mode the
// demonstration devices. No port probes.

#include <optional>
#include <string>

namespace tdw::helper {

// The device table (device_table.h), or the core's German error text when
// the core cannot start or the refresh fails.
struct DeviceList {
  std::optional<std::string> table;
  std::string error;
};

DeviceList refreshedDeviceList();

} // namespace tdw::helper
