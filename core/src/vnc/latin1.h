#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tdw::vnc {

// Bytes from the server as text: UTF-8 when they are valid UTF-8, otherwise
// each byte as the code point of the same value (ISO 8859-1). Never fails.
std::string latin1(std::span<const std::uint8_t> bytes);

} // namespace tdw::vnc
