#pragma once

// The registry of built-in viewer windows, one per device key. (Stand-in
// until the viewer is built.)

#include <cstdint>
#include <optional>
#include <string>

namespace tdw::app {

class VncWindowController final {
 public:
  // Raises the device's open viewer (reconnecting it when it is not
  // connected) or opens a new one and connects it.
  static void open(const std::string& title, const std::string& host, std::uint16_t port,
                   const std::optional<std::string>& username,
                   const std::optional<std::string>& password, const std::string& device_key);
};

} // namespace tdw::app
