#pragma once

// The connection kinds in their fixed order with their short labels
// ("SSH", "VNC", "RDP", "Web", "SFTP") and symbol names.

#include <array>
#include <optional>
#include <string_view>

#include "tidewell/enums.h"

namespace tdw::app {

using bindings::ConnectKind;

inline constexpr std::array<ConnectKind, 5> kConnectKinds = {
    ConnectKind::Ssh, ConnectKind::Vnc, ConnectKind::Rdp, ConnectKind::Web, ConnectKind::Sftp};

std::string_view kindId(ConnectKind kind);
// The kind whose label equals the text exactly, else none.
std::optional<ConnectKind> kindFromId(std::string_view id);
// The lower-case action names of URLs and stored values: "ssh", "vnc", …
std::string_view kindName(ConnectKind kind);
std::optional<ConnectKind> kindFromName(std::string_view name);
// The symbol shown wherever a kind is offered ("terminal", "display", "pc", "safari", "folder").
std::string_view kindSymbol(ConnectKind kind);

} // namespace tdw::app
