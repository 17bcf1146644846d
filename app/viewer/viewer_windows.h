#pragma once

// The open built-in viewer windows, at most one per device key: the entry
// through which the application opens a viewer for a builtinVnc connect
// outcome, raises the one already open, and lets a closed one go.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tidewell/result.h"
#include "viewer/vnc_bridge.h"

namespace tdw::app {

class ViewerWindow;

class ViewerWindows final {
 public:
  // Raises the device's open viewer (reconnecting it when it is not
  // connected, with its own host, port and credentials) or opens a new one
  // and connects it.
  static void open(const std::string& title, const std::string& host, std::uint16_t port,
                   const std::optional<std::string>& username,
                   const std::optional<std::string>& password, const std::string& device_key);

  // The open viewers, oldest first.
  static std::vector<ViewerWindow*> openViewers();

  // ---- for tests: where new viewers get their sessions and how their
  // events are posted (none given: the core's sessions, the main thread).
  static void setWiringForTest(SessionFactory sessions, bindings::Executor post);
  // Closes every viewer at once.
  static void closeAllForTest();
};

} // namespace tdw::app
