#pragma once

// The text form of the probed port list in the connection pane.

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace tdw::app::probe_ports {

// "22, 80, 443": decimal numbers in stored order, joined by ", ".
QString format(const std::vector<std::uint16_t>& ports);

// One piece as a port: an optional "+" or "-", then decimal digits only,
// 0 … 65535 (after "-" only zero); none for anything else.
std::optional<std::uint16_t> readPort(QStringView piece);

// The ports of a typed text: pieces split at every "," and " " (the space
// only), empty pieces and pieces that are no port dropped, repeated ports
// kept at their first place.
std::vector<std::uint16_t> read(const QString& text);

} // namespace tdw::app::probe_ports
