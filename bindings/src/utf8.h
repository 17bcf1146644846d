#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tdw::bindings {

// The bytes as UTF-8 text, each invalid sequence (each maximal part of one)
// replaced by U+FFFD. Never fails.
std::string decode_utf8_lossy(std::span<const std::uint8_t> bytes);

} // namespace tdw::bindings
