/*
 * Stores the requested settings tab before opening the settings window.
 */
#include "model/window_router.h"

#include "model/user_defaults.h"

namespace tdw::app {

void WindowRouter::openSettings(const std::optional<QString>& tab) {
  if (tab) defaults::rememberText(defaults::kSettingsTab, *tab);
  openSettingsWindow();
}

} // namespace tdw::app
