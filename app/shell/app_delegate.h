#pragma once

// What other windows ask of the application itself: the settings window at
// a tab, and whether windows show in the taskbar.

#include <QString>
#include <optional>

namespace tdw::app::app_delegate {

// Stores the tab (when given) as the settings window's tab, then opens the
// settings window through the model's stored action.
void openSettings(const std::optional<QString>& tab = std::nullopt);

// Windows in the taskbar (true) or tray only (false): the dock policy of
// other desktops.
void applyDockPolicy(bool show);

} // namespace tdw::app::app_delegate
