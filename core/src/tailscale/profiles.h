#pragma once

#include "models.h"

#include <string_view>
#include <vector>

namespace tdw::tailscale {

// Reads the table that "tailscale switch --list" printed: the first line is
// the heading; each further line is one profile (id, tailnet, account; the
// account marked active by a trailing "*"). The cells are cut where the
// heading's words begin, so names with spaces stay whole; a line that does
// not follow that layout, or a table whose heading names fewer than three
// columns, is read by words (id, tailnet, the rest as the account). Lines
// with an empty cell are skipped. Never fails.
std::vector<LocalProfile> parse_profiles(std::string_view text);

} // namespace tdw::tailscale
