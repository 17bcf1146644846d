#pragma once

#include <cstdint>

namespace tdw::vnc {

// Sizes announced by the server never drive memory beyond these limits; a
// rectangle, desktop size or cursor above them ends the session with a
// protocol error.

// Pixels of one rectangle or of the whole desktop: 2^25, room for an 8K
// screen (7680 x 4320) or three 4K screens side by side.
inline constexpr std::uint64_t kMaxRectPixels = std::uint64_t{1} << 25;
// Width and height of a cursor image.
inline constexpr std::uint32_t kMaxCursorSide = 1024;

// Throws Protocol "Rechteck zu groß (<w>×<h>)" above kMaxRectPixels.
void check_rect_size(std::uint32_t width, std::uint32_t height);

} // namespace tdw::vnc
