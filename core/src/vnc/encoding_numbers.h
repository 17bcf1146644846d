#pragma once

#include <cstdint>

namespace tdw::vnc::enc {

// The RFB encoding numbers the client announces or understands.
inline constexpr std::int32_t Raw = 0;
inline constexpr std::int32_t CopyRect = 1;
inline constexpr std::int32_t Hextile = 5;
inline constexpr std::int32_t Tight = 7;
inline constexpr std::int32_t Zrle = 16;
inline constexpr std::int32_t Cursor = -239;
inline constexpr std::int32_t DesktopSize = -223;
inline constexpr std::int32_t ExtendedDesktopSize = -308;
inline constexpr std::int32_t LastRect = -224;
inline constexpr std::int32_t JpegQuality0 = -32;  // -32 + level, level 0..9
inline constexpr std::int32_t CompressLevel6 = -250;

} // namespace tdw::vnc::enc
