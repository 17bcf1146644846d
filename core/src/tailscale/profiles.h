#pragma once

#include "models.h"

#include <string_view>
#include <vector>

namespace tdw::tailscale {

// Reads the table that "tailscale switch --list" printed: the first line is
// the heading; each further line of at least three words is one profile (id,
// tailnet, account; the account marked active by a trailing "*"). Never fails.
std::vector<LocalProfile> parse_profiles(std::string_view text);

} // namespace tdw::tailscale
