#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tdw::bindings {

// The bytes as UTF-8 text, each invalid sequence (each maximal part of one)
// replaced by U+FFFD. Never fails.
std::string decode_utf8_lossy(std::span<const std::uint8_t> bytes);
// The same over `out`, in the storage it has.
void decode_utf8_lossy_into(std::span<const std::uint8_t> bytes, std::string& out);

} // namespace tdw::bindings
