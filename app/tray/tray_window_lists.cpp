/*
 * Derives what the tray list shows from a snapshot and a query. menuSections drops this computer
 * and any device that does not match, orders the rest with AppModel::quickSorted, and splits them
 * into favourites, online and offline. visibleRows flattens the sections into keyboard order. The
 * remaining helpers produce the header's status and the texts for the empty list.
 */
#include "tray/tray_window_lists.h"

#include "model/app_model.h"
#include "model/connect_kinds.h"
#include "model/device_display.h"
#include "model/qt_text.h"

namespace tdw::app {

MenuSections menuSections(const std::optional<bn::Snapshot>& snapshot, std::string_view query) {
  MenuSections sections;
  if (!snapshot) return sections;
  std::vector<const bn::Device*> found;
  for (const bn::Device& d : snapshot->devices) {
    // These pointers point into snapshot->devices, so the sections are valid only as long as that
    // snapshot lives unchanged.
    if (!d.is_self && matches(d, query)) found.push_back(&d);
  }
  // Splitting after sorting keeps each section in the quick order. A favourite goes into
  // favourites whether it is online or offline.
  for (const bn::Device* d : AppModel::quickSorted(std::move(found))) {
    if (d->meta.favorite) {
      sections.favorites.push_back(d);
    } else if (d->online) {
      sections.online.push_back(d);
    } else {
      sections.offline.push_back(d);
    }
  }
  return sections;
}

// Any query at all, even a single space, reveals the offline rows.
bool showsOfflineRows(bool show_offline, std::string_view query) { return show_offline || !query.empty(); }

std::vector<const bn::Device*> visibleRows(const MenuSections& sections, bool offline_rows) {
  std::vector<const bn::Device*> rows = sections.favorites;
  rows.insert(rows.end(), sections.online.begin(), sections.online.end());
  if (offline_rows) rows.insert(rows.end(), sections.offline.begin(), sections.offline.end());
  return rows;
}

LocalStatus localStatus(const std::optional<bn::Snapshot>& snapshot) {
  if (!snapshot) return {LocalStatus::Kind::Loading, QStringLiteral("Lade …")};
  if (snapshot->local.error) return {LocalStatus::Kind::Error, qs(*snapshot->local.error)};
  // Without a tailnet name, the generic word stands in for it.
  const QString tailnet = snapshot->local.tailnet ? qs(*snapshot->local.tailnet) : QStringLiteral("Tailnet");
  return {LocalStatus::Kind::Connected, QStringLiteral("Verbunden mit ") + tailnet};
}

QString keyHint(bn::ConnectKind default_action) {
  return QStringLiteral("⏎ %1  Strg+⏎ VNC  Alt+⏎ Web").arg(qs(kindId(default_action)));
}

QString emptyTitle(const QString& query) {
  if (query.isEmpty()) return QStringLiteral("Keine Geräte");
  return QStringLiteral("Nichts gefunden für „%1“").arg(query);
}

std::optional<QString> emptyError(const std::optional<std::string>& last_error,
                                  const std::optional<bn::Snapshot>& snapshot) {
  // The last refresh error takes precedence over the local client's error.
  if (last_error) return qs(*last_error);
  if (snapshot && snapshot->local.error) return qs(*snapshot->local.error);
  return std::nullopt;
}

} // namespace tdw::app
