#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "vnc/encoding_numbers.h"

namespace tdw::vnc {

// Pointer button bits of PointerEvent.
namespace button {
inline constexpr std::uint8_t Left = 1;
inline constexpr std::uint8_t Middle = 2;
inline constexpr std::uint8_t Right = 4;
inline constexpr std::uint8_t WheelUp = 8;
inline constexpr std::uint8_t WheelDown = 16;
inline constexpr std::uint8_t WheelLeft = 32;
inline constexpr std::uint8_t WheelRight = 64;
} // namespace button

using Bytes = std::vector<std::uint8_t>;

// A coordinate or size as the protocol's 16-bit field: values above 65535 become 65535.
inline std::uint16_t clamp_u16(std::uint32_t v) { return static_cast<std::uint16_t>(v > 65535 ? 65535 : v); }

// Each builder returns exactly one complete client message, big-endian.
Bytes msg_set_pixel_format();
Bytes msg_set_encodings(const std::vector<std::int32_t>& encodings);
Bytes msg_update_request(bool incremental, std::uint16_t width, std::uint16_t height);
// The same request without an allocation, for the request after each update.
std::array<std::uint8_t, 10> update_request_bytes(bool incremental, std::uint16_t width, std::uint16_t height);
Bytes msg_key(std::uint32_t keysym, bool down);
Bytes msg_pointer(std::uint16_t x, std::uint16_t y, std::uint8_t buttons);
// The text is UTF-8; each character goes out as its Latin-1 byte, or '?'.
Bytes msg_cut_text(std::string_view text);
Bytes msg_set_desktop_size(std::uint16_t width, std::uint16_t height, std::uint32_t screen_id);

// The list for SetEncodings: the forced encoding (or the automatic list),
// Raw, the pseudo-encodings, the JPEG quality level and the compression level.
std::vector<std::int32_t> encodings(std::uint8_t quality, const std::optional<std::string>& forced);

} // namespace tdw::vnc
