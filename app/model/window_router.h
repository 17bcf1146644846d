#pragma once

// How a window opens another one: the main window, the settings window (at
// a tab) or a device's viewer. The application supplies the router and the
// model hands it to the windows (`AppModel::windowRouter`), so that no window
// needs to know how the others are made.

#include <QString>
#include <optional>
#include <string>

#include "tidewell/settings.h"

namespace tdw::app {

class WindowRouter {
 public:
  virtual ~WindowRouter() = default;

  // Opens or raises a window by its identifier ("main").
  virtual void openWindow(const std::string& id) = 0;
  // Opens or raises the settings window at its stored tab.
  virtual void openSettingsWindow() = 0;
  // Opens or raises the device's viewer window for a builtinVnc outcome.
  virtual void openViewer(const bindings::outcome::BuiltinVnc& outcome, const std::string& device_key) = 0;

  // Stores the tab (when given) as the settings window's tab, then opens the
  // settings window (the application delegate's `openSettings(tab:)`).
  void openSettings(const std::optional<QString>& tab = std::nullopt);
};

} // namespace tdw::app
