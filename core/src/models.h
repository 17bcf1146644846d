#pragma once

// The core's shared records and enumerations: every value that crosses the
// core API, that config.json stores, or that the engine, the data sources, the
// launcher and demo mode hand each other. The records themselves are defined
// once, for the core and the user interface alike, in the public headers
// beside the C interface (tidewell_core/); here are the core's helpers for them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tidewell_core/admin.h"
#include "tidewell_core/enums.h"
#include "tidewell_core/settings.h"
#include "tidewell_core/snapshot.h"

namespace tdw {

// Stored texts of the enumerations (config.json, keychain account names).
const char* stored_text(ConnectKind kind);
const char* stored_text(TerminalApp app);
const char* stored_text(VncHandler handler);
std::optional<ConnectKind> connect_kind_from_stored(std::string_view text);
std::optional<TerminalApp> terminal_app_from_stored(std::string_view text);
std::optional<VncHandler> vnc_handler_from_stored(std::string_view text);

// "{server id}/{node id}" with the node id in decimal.
std::string device_key(std::string_view server_id, std::uint64_t node_id);

} // namespace tdw
