/*
 * Pure functions behind the quick-connect panel: filtering and ordering the devices of a snapshot,
 * choosing and stepping the connect action, and sizing and placing the panel. None keeps state;
 * each result depends only on the arguments passed in, so the view can call them again on every
 * render or key press.
 */
#include "tray/quick_connect_rules.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/connect_kinds.h"
#include "model/device_display.h"
#include "model/name_order.h"
#include "model/qt_text.h"

namespace tdw::app {
namespace {

// The key's position in `recents`, or the largest size_t when absent, so devices never used sort
// after every recent one.
std::size_t recentRank(const std::vector<std::string>& recents, const std::string& key) {
  const auto found = std::find(recents.begin(), recents.end(), key);
  return found == recents.end() ? std::numeric_limits<std::size_t>::max()
                                : static_cast<std::size_t>(found - recents.begin());
}

// One device kept for sorting, with its recents rank and prefix flag computed once; the name is
// filled only for an empty text, the only case where names are compared.
struct Candidate {
  const bn::Device* device;
  std::size_t rank;
  bool prefix;
  QString name;
};

} // namespace

std::vector<const bn::Device*> quickResults(const std::optional<bn::Snapshot>& snapshot,
                                            std::string_view query, const std::vector<std::string>& recents) {
  std::vector<const bn::Device*> results;
  if (!snapshot) return results;
  const std::string q = normalisedSearch(query);
  std::vector<Candidate> candidates;
  for (const bn::Device& d : snapshot->devices) {
    if (d.is_self) continue;
    const std::size_t rank = recentRank(recents, d.key);
    // With no text only online, favourite or recent devices are offered; with text every matching
    // device is, online or not.
    if (q.empty() ? !(d.online || d.meta.favorite || rank != std::numeric_limits<std::size_t>::max())
                  : !matches(d, q)) {
      continue;
    }
    // rfind at position 0 returns 0 only when the lowercased name begins with the text.
    const bool prefix = !q.empty() && lowerText(d.name).rfind(q, 0) == 0;
    candidates.push_back({&d, rank, prefix, q.empty() ? qs(d.name) : QString()});
  }
  std::size_t limit = kQueryResultLimit;
  if (q.empty()) {
    limit = kRecentResultLimit;
    // Recency decides first; every device not in recents shares the largest rank and falls through
    // to favourite, then online, then name. The stable sort keeps snapshot order for full ties.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
      if (a.rank != b.rank) return a.rank < b.rank;
      if (a.device->meta.favorite != b.device->meta.favorite) return a.device->meta.favorite;
      if (a.device->online != b.device->online) return a.device->online;
      return compareNames(a.name, b.name) < 0;
    });
  } else {
    // Prefix matches first, then online, favourite and recency; devices equal on all four keep
    // their snapshot order.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
      if (a.prefix != b.prefix) return a.prefix;
      if (a.device->online != b.device->online) return a.device->online;
      if (a.device->meta.favorite != b.device->meta.favorite) return a.device->meta.favorite;
      return a.rank < b.rank;
    });
  }
  // Cut to the limit after sorting, so the best candidates survive.
  for (std::size_t i = 0; i < candidates.size() && i < limit; ++i) results.push_back(candidates[i].device);
  return results;
}

bn::ConnectKind effectiveAction(std::optional<bn::ConnectKind> chosen, const bn::Device* selected,
                                bn::ConnectKind settings_default) {
  if (chosen) return *chosen;
  // A device's own default applies only when a device is selected and has one.
  if (selected && selected->meta.default_action) return *selected->meta.default_action;
  return settings_default;
}

bn::ConnectKind nextAction(bn::ConnectKind kind) {
  const auto at = std::find(kConnectKinds.begin(), kConnectKinds.end(), kind);
  // An unknown kind, like the last one, wraps to the first entry.
  const auto next = at == kConnectKinds.end() || at + 1 == kConnectKinds.end() ? kConnectKinds.begin() : at + 1;
  return *next;
}

int resultListHeight(std::size_t rows) {
  // Three rows give 162; from seven rows on (362) the cap of 320 applies, and zero rows still give
  // 12.
  return static_cast<int>(std::min<std::size_t>(50 * rows + 12, 320));
}

QRect panelGeometry(const QRect& available) {
  constexpr int kWidth = 640;
  constexpr int kHeight = 470;
  // Centre of the area minus half the panel width; lround rounds half up, so a 1921-pixel area at
  // x 0 gives 961 − 320 = 641.
  const int x = available.x() + static_cast<int>(std::lround(available.width() / 2.0)) - kWidth / 2;
  const int y = available.y() + static_cast<int>(std::lround(0.28 * available.height()));
  return {x, y, kWidth, kHeight};
}

} // namespace tdw::app
