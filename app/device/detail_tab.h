#pragma once

// The inspector's tabs, in picker order, with their stored names and
// titles, and which of them a device is offered.

#include <QString>
#include <optional>
#include <string_view>
#include <vector>

#include "tidewell/records.h"

namespace tdw::app {

class AppModel;

enum class InspectorTab { Overview, Access, Notes, Admin };

// "overview", "access", "notes", "admin": the value kept under "inspectorTab".
std::string_view rawValue(InspectorTab tab);
std::optional<InspectorTab> inspectorTabFromRaw(std::string_view raw);
// "Übersicht", "Zugang", "Notizen", "Verwaltung".
QString title(InspectorTab tab);

// Overview, access and notes; administration only when the device's server
// has an API key and the device is known to that server's API.
std::vector<InspectorTab> offeredTabs(const AppModel& model, const bindings::Device& device);
// The tab named by the stored value when it is offered, else the overview.
InspectorTab chosenTab(const std::optional<QString>& stored, const std::vector<InspectorTab>& offered);

} // namespace tdw::app
