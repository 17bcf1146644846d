/*
 * Thin calls into the model's shared settings action and the shared taskbar policy.
 */
#include "shell/app_delegate.h"

#include "model/app_model.h"
#include "model/user_defaults.h"
#include "shell/taskbar_policy.h"

namespace tdw::app::app_delegate {

void openSettings(const std::optional<QString>& tab) {
  // The tab is stored even when no open action is set and nothing opens.
  if (tab) defaults::setText(defaults::kSettingsTab, *tab);
  const auto& open = AppModel::shared().openSettingsAction();
  if (open) open();
}

void applyDockPolicy(bool show) { TaskbarPolicy::shared().setShowInTaskbar(show); }

} // namespace tdw::app::app_delegate
