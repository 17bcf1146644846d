#pragma once

// What the tray window lists, computed anew from the snapshot and the
// search text on every use: the favourites, the online and the offline
// devices that match (never this computer), each in the quick order, and
// which of them the keyboard can reach.

#include <QString>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tidewell/enums.h"
#include "tidewell/snapshot.h"

namespace tdw::app {

namespace bn = tdw::bindings;

struct MenuSections {
  std::vector<const bn::Device*> favorites; // online ones first
  std::vector<const bn::Device*> online;    // not favourites
  std::vector<const bn::Device*> offline;   // not favourites
  bool empty() const { return favorites.empty() && online.empty() && offline.empty(); }
};

// Pointers into `snapshot`; empty without one.
MenuSections menuSections(const std::optional<bn::Snapshot>& snapshot, std::string_view query);

// The offline rows show while the section is expanded or anything at all
// (spaces too) is typed.
bool showsOfflineRows(bool show_offline, std::string_view query);

// The rows top to bottom: favourites, online, then offline when shown.
std::vector<const bn::Device*> visibleRows(const MenuSections& sections, bool offline_rows);

// The local client's state in the header: loading, its error, or connected.
struct LocalStatus {
  enum class Kind { Loading, Error, Connected };
  Kind kind = Kind::Loading;
  QString text; // "Lade …", the error, or "Verbunden mit …"
};
LocalStatus localStatus(const std::optional<bn::Snapshot>& snapshot);

// "⏎ SSH  Strg+⏎ VNC  Alt+⏎ Web" for the settings' default action.
QString keyHint(bn::ConnectKind default_action);

// The list's empty state: its title, and the error line (none when there
// is no error): the last refresh error, else the local client's.
QString emptyTitle(const QString& query);
std::optional<QString> emptyError(const std::optional<std::string>& last_error,
                                  const std::optional<bn::Snapshot>& snapshot);

} // namespace tdw::app
