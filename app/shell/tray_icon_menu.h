#pragma once

// The tray icon's context menu, built anew each time it opens: favourites,
// recent devices, the other online devices, then quick connect and settings.

#include <QIcon>
#include <QMenu>
#include <functional>
#include <vector>

#include "model/app_model.h"

namespace tdw::app {

struct TrayIconMenuActions {
  std::function<void()> openQuickConnect;
  std::function<void()> openSettings;
};

// The device lists of the menu, from the model's snapshot.
struct TrayIconMenuSections {
  std::vector<const bn::Device*> favorites;
  std::vector<const bn::Device*> recent; // at most five, no favourites
  std::vector<const bn::Device*> online; // quick order, none of the above
};
TrayIconMenuSections trayIconMenuSections(const AppModel& model);

// Replaces the menu's items.
void fillTrayIconMenu(QMenu& menu, AppModel& model, const TrayIconMenuActions& actions);

// The small status circle of a device item: filled green when online,
// an outline in the faint colour otherwise.
QIcon statusCircleIcon(bool online);

} // namespace tdw::app
