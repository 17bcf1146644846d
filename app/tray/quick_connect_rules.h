#pragma once

// The quick-connect panel's rules, computed anew on every use: the ranked
// results, the action that Return performs, stepping that action with Tab,
// the result list's height and where the panel appears.

#include <QRect>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tidewell/enums.h"
#include "tidewell/snapshot.h"

namespace tdw::app {

namespace bn = tdw::bindings;

inline constexpr std::size_t kQueryResultLimit = 30;
inline constexpr std::size_t kRecentResultLimit = 8;

// The devices offered for the typed text (pointers into `snapshot`; never
// this computer). `recents` holds device keys, most recent first.
// For a text: every match, names that begin with the text first, then
// online devices, favourites, the more recently used; at most 30.
// For an empty (or blank) text: the recent, favourite and online devices,
// in that order, then by name; at most 8.
std::vector<const bn::Device*> quickResults(const std::optional<bn::Snapshot>& snapshot,
                                            std::string_view query, const std::vector<std::string>& recents);

// The chosen action, else the selected device's own default, else the settings'.
bn::ConnectKind effectiveAction(std::optional<bn::ConnectKind> chosen, const bn::Device* selected,
                                bn::ConnectKind settings_default);
// The action after `kind` in the order SSH, VNC, RDP, Web, SFTP, then SSH again.
bn::ConnectKind nextAction(bn::ConnectKind kind);

// The result list's height for `rows` results: 50 per row plus 12, at most 320.
int resultListHeight(std::size_t rows);

// The panel's frame (640 × 470) on a screen whose free area is `available`:
// centred horizontally, its top edge 28 % of the height below the area's top.
QRect panelGeometry(const QRect& available);

} // namespace tdw::app
