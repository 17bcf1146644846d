#pragma once

#include "models.h"

#include <string_view>

namespace tdw::tailscale {

// Reads what "tailscale ping" printed. The last line beginning with
// "pong from" decides; without one the result is not ok. `raw` is the whole
// text, trimmed. Never fails.
PingResult parse_ping(std::string_view text);

} // namespace tdw::tailscale
