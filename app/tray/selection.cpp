/*
 * Maps an optional device key to a row of the visible list, falling back to the first row when the
 * key is absent or not listed. effectiveSelection reads that row, and movedSelection steps from it
 * by a clamped delta and returns the key of the row it lands on.
 */
#include "tray/selection.h"

#include <algorithm>

namespace tdw::app {
namespace {

// This is a linear search by key, so a duplicate key resolves to its first row. It also returns 0
// for an empty list, which is why both callers check for emptiness before indexing.
std::ptrdiff_t indexOf(const std::vector<const bn::Device*>& rows, const std::optional<std::string>& key) {
  if (!key) return 0;
  const auto found =
      std::find_if(rows.begin(), rows.end(), [&key](const bn::Device* d) { return d->key == *key; });
  return found == rows.end() ? 0 : found - rows.begin();
}

} // namespace

const bn::Device* effectiveSelection(const std::vector<const bn::Device*>& rows,
                                     const std::optional<std::string>& selected) {
  if (rows.empty()) return nullptr;
  return rows[static_cast<std::size_t>(indexOf(rows, selected))];
}

std::optional<std::string> movedSelection(const std::vector<const bn::Device*>& rows,
                                          const std::optional<std::string>& selected, int delta) {
  if (rows.empty()) return std::nullopt;
  const auto last = static_cast<std::ptrdiff_t>(rows.size()) - 1;
  // Example: with 5 rows and the selection at index 1, a delta of -3 gives -2, clamped to 0. A
  // delta of +10 gives 11, clamped to 4.
  const std::ptrdiff_t to = std::clamp<std::ptrdiff_t>(indexOf(rows, selected) + delta, 0, last);
  return rows[static_cast<std::size_t>(to)]->key;
}

} // namespace tdw::app
