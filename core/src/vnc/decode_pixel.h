#pragma once

#include <cstdint>

namespace tdw::vnc {

// The wire forms of a pixel under the session's pixel format (32 bits,
// depth 24, little-endian, red shift 16, green 8, blue 0), turned into the
// framebuffer's 0xFFRRGGBB.

// PIXEL: 4 bytes blue, green, red, ignored.
inline std::uint32_t px4(const std::uint8_t* p) noexcept {
  return 0xFF000000u | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
}

// ZRLE CPIXEL: 3 bytes blue, green, red.
inline std::uint32_t cpx(const std::uint8_t* p) noexcept {
  return 0xFF000000u | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
}

// Tight TPIXEL: 3 bytes red, green, blue.
inline std::uint32_t tpx(const std::uint8_t* p) noexcept {
  return 0xFF000000u | (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
}

} // namespace tdw::vnc
