#pragma once

// What the sidebar lists, computed afresh from the model: the overview
// rows with their counts, then one section per server of the snapshot with
// its devices row and its groups of tags, users and administration pages.
// Every entry has an id that stays the same across snapshots, so the list
// can be updated in place.

#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "model/view_state.h"
#include "tidewell/records.h"

namespace tdw::app {

namespace bn = tdw::bindings;
class AppModel;

enum class SidebarTint { Accent, Online, Yellow };

struct SidebarRow {
  std::string id; // unique among its siblings
  QString title;
  std::string symbol;
  std::optional<int> count; // none for the administration pages
  SidebarTint tint = SidebarTint::Accent;
  SidebarItem item;
  bool operator==(const SidebarRow&) const = default;
};

struct SidebarGroup {
  std::string id; // "tags", "users", "admin"
  QString title;
  std::string symbol;
  std::vector<SidebarRow> rows;
  bool operator==(const SidebarGroup&) const = default;
};

struct SidebarSection {
  std::string id; // "overview", or "server:" and the server id
  QString title; // the overview's header; a server's header shows `server`
  std::optional<bn::ServerState> server;
  std::vector<SidebarRow> rows;
  std::vector<SidebarGroup> groups;
  bool operator==(const SidebarSection&) const = default;
};

std::vector<SidebarSection> sidebarSections(const AppModel& model);

// "Benutzer", "Auth-Keys", "ACL-Policy", "API-Keys" and their symbols.
QString adminSectionTitle(AdminSection section);
std::string adminSectionSymbol(AdminSection section);

} // namespace tdw::app
