#pragma once

// How the access tab's text fields map to stored values.

#include <QString>
#include <cstdint>
#include <optional>
#include <string>

namespace tdw::app {

// A port typed into a field: its number characters (any script) parsed as
// a decimal port; none when nothing numeric is left, when a number
// character is not an ASCII digit, when the value passes 65535, or for 0
// (port 0 would break every connect of that kind: it means no override).
std::optional<std::uint16_t> portFromText(const QString& text);
// The stored port as digits; empty when absent or 0.
QString portText(std::optional<std::uint16_t> port);

// An optional text field: the empty text stores absent, anything else is
// stored exactly as typed (blanks included).
std::optional<std::string> optionalFromText(const QString& text);
QString textFromOptional(const std::optional<std::string>& value);

} // namespace tdw::app
