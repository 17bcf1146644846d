/*
 * Gives each inspector tab a stored string and a German title, and decides which tabs a device
 * gets and which one opens. offeredTabs lists the tabs for a device, and chosenTab picks the
 * remembered one if it is still in that list.
 */
#include "device/detail_tab.h"

#include <algorithm>
#include <array>

#include "model/app_model.h"
#include "model/qt_text.h"

namespace tdw::app {
namespace {

// Lookup list for inspectorTabFromRaw, in picker order.
constexpr std::array<InspectorTab, 4> kTabs = {InspectorTab::Overview, InspectorTab::Access,
                                              InspectorTab::Notes, InspectorTab::Admin};

} // namespace

std::string_view rawValue(InspectorTab tab) {
  switch (tab) {
  case InspectorTab::Overview: return "overview";
  case InspectorTab::Access: return "access";
  case InspectorTab::Notes: return "notes";
  case InspectorTab::Admin: return "admin";
  }
  // A value outside the switch maps to "overview", the safe fallback tab.
  return "overview";
}

std::optional<InspectorTab> inspectorTabFromRaw(std::string_view raw) {
  for (InspectorTab tab : kTabs) {
    if (rawValue(tab) == raw) return tab;
  }
  return std::nullopt;
}

QString title(InspectorTab tab) {
  switch (tab) {
  case InspectorTab::Overview: return QStringLiteral("Übersicht");
  case InspectorTab::Access: return QStringLiteral("Zugang");
  case InspectorTab::Notes: return QStringLiteral("Notizen");
  case InspectorTab::Admin: return QStringLiteral("Verwaltung");
  }
  return {};
}

std::vector<InspectorTab> offeredTabs(const AppModel& model, const bindings::Device& device) {
  std::vector<InspectorTab> tabs = {InspectorTab::Overview, InspectorTab::Access, InspectorTab::Notes};
  // Admin needs an API for the device's server and a device not sourced only locally.
  if (model.hasAPI(device.server_id) && device.source != bindings::DeviceSource::Local) {
    tabs.push_back(InspectorTab::Admin);
  }
  return tabs;
}

InspectorTab chosenTab(const std::optional<QString>& stored, const std::vector<InspectorTab>& offered) {
  // Example: stored "admin" while offered lacks Admin gives Overview; a missing or unknown string
  // gives Overview too.
  const std::optional<InspectorTab> tab = stored ? inspectorTabFromRaw(utf8(*stored)) : std::nullopt;
  if (tab && std::find(offered.begin(), offered.end(), *tab) != offered.end()) return *tab;
  return InspectorTab::Overview;
}

} // namespace tdw::app
