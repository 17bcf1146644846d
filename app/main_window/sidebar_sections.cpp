/*
 * Builds the data the sidebar shows from the AppModel, as fresh values on every call, with nothing
 * cached between calls. The overview section comes from the model's counts; each server in the
 * snapshot then adds a section holding its devices row and, when they apply, groups of tags, users
 * and administration pages. The ids set here ("overview", "server:" plus the server id, fixed row
 * and group ids, tag and user names, raw admin values) are what SidebarView matches its tree items
 * by, so changing one makes the view drop and recreate that item.
 */
#include "main_window/sidebar_sections.h"

#include "model/app_model.h"
#include "model/qt_text.h"

namespace tdw::app {
namespace {

SidebarSection overview(const AppModel& model) {
  // The online and favourite counts are used as the model gives them; only the total is adjusted.
  const SnapshotCounts& counts = model.counts();
  int all = counts.peers;
  const int online = counts.online;
  const int favorites = counts.favorites;
  // With 5 peers and this computer present, "Alle Geräte" shows 6.
  if (counts.has_self) ++all; // this computer counts once, however often it is listed
  SidebarSection section;
  section.id = "overview";
  section.title = QStringLiteral("Übersicht");
  section.rows = {
      {"all", QStringLiteral("Alle Geräte"), "square.grid.2x2", all, SidebarTint::Accent, sidebar::All{}},
      {"online", QStringLiteral("Online"), "circle.fill", online, SidebarTint::Online, sidebar::Online{}},
      {"favorites", QStringLiteral("Favoriten"), "star.fill", favorites, SidebarTint::Yellow, sidebar::Favorites{}},
  };
  return section;
}

SidebarSection serverSection(const AppModel& model, const bn::ServerState& server) {
  const std::string& id = server.server_id;
  SidebarSection section;
  // SidebarView::serverHeader looks sections up by this same "server:" prefix.
  section.id = "server:" + id;
  section.title = qs(server.name);
  section.server = server;
  // The devices row's count is the server's own device_count, not something derived from the tag
  // or user counts.
  section.rows.push_back({"devices", QStringLiteral("Geräte"), "network", static_cast<int>(server.device_count),
                          SidebarTint::Accent, sidebar::Server{id}});
  // Groups only appear when they have rows, always in the order tags, users, administration.
  if (auto tags = model.tags(id); !tags.empty()) {
    SidebarGroup group{"tags", QStringLiteral("Tags"), "tag", {}};
    for (auto& [tag, count] : tags) {
      QString title = qs(tag);
      // QString::remove drops every "tag:" in the title, while the row id and the Tag item keep
      // the full tag.
      title.remove(QStringLiteral("tag:"));
      group.rows.push_back({tag, title, "tag", count, SidebarTint::Accent, sidebar::Tag{id, tag}});
    }
    section.groups.push_back(std::move(group));
  }
  if (auto users = model.users(id); !users.empty()) {
    SidebarGroup group{"users", QStringLiteral("Benutzer"), "person.2", {}};
    for (auto& [user, count] : users) {
      group.rows.push_back({user, qs(user), "person", count, SidebarTint::Accent, sidebar::User{id, user}});
    }
    section.groups.push_back(std::move(group));
  }
  // Administration pages only appear for a server with its API configured; their rows carry no
  // count, so no number is drawn.
  if (server.api_configured) {
    SidebarGroup group{"admin", QStringLiteral("Verwaltung"), "wrench.and.screwdriver", {}};
    // The rows follow the order of kAdminSections.
    for (AdminSection page : kAdminSections) {
      group.rows.push_back({std::string(rawValue(page)), adminSectionTitle(page), adminSectionSymbol(page),
                            std::nullopt, SidebarTint::Accent, sidebar::Admin{id, page}});
    }
    section.groups.push_back(std::move(group));
  }
  return section;
}

} // namespace

std::vector<SidebarSection> sidebarSections(const AppModel& model) {
  std::vector<SidebarSection> sections;
  // The overview always comes first and is present even before any snapshot arrives.
  sections.push_back(overview(model));
  if (const auto& snapshot = model.snapshot()) {
    for (const bn::ServerState& server : snapshot->servers) sections.push_back(serverSection(model, server));
  }
  return sections;
}

QString adminSectionTitle(AdminSection section) {
  switch (section) {
  case AdminSection::Users: return QStringLiteral("Benutzer");
  case AdminSection::Keys: return QStringLiteral("Auth-Keys");
  case AdminSection::Policy: return QStringLiteral("ACL-Policy");
  case AdminSection::ApiKeys: return QStringLiteral("API-Keys");
  }
  // Reached only for a value outside the listed cases; it gives an empty title, as
  // adminSectionSymbol gives an empty symbol.
  return {};
}

std::string adminSectionSymbol(AdminSection section) {
  switch (section) {
  case AdminSection::Users: return "person.2";
  case AdminSection::Keys: return "key";
  case AdminSection::Policy: return "checklist";
  case AdminSection::ApiKeys: return "lock.shield";
  }
  return {};
}

} // namespace tdw::app
