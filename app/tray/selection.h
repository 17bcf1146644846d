#pragma once

// How the tray window and the quick-connect panel select a row: an explicit
// device key, and as the effective selection the listed device with that
// key, else the first listed device. Arrow keys stop at the first and the
// last row.

#include <optional>
#include <string>
#include <vector>

#include "tidewell/snapshot.h"

namespace tdw::app {

namespace bn = tdw::bindings;

// The device of `rows` with the key `selected`, else the first row; null
// only when `rows` is empty.
const bn::Device* effectiveSelection(const std::vector<const bn::Device*>& rows,
                                     const std::optional<std::string>& selected);

// The key the selection moves to by `delta` rows from the effective
// selection, clamped to the list; none when `rows` is empty.
std::optional<std::string> movedSelection(const std::vector<const bn::Device*>& rows,
                                          const std::optional<std::string>& selected, int delta);

} // namespace tdw::app
