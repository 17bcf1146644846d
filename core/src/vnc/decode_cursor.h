#pragma once

#include <cstdint>

#include <boost/asio/awaitable.hpp>

#include "vnc/rect_target.h"

namespace tdw::vnc {

class Decoders;
class Reader;

// The cursor pseudo-encoding: width * height PIXELs and a bit mask (rows
// padded to whole bytes, leftmost pixel in the top bit) into an RGBA image,
// alpha 255 where the mask is set. A 0-sized cursor reads nothing and gives
// nothing; a side above kMaxCursorSide throws Protocol "Cursor zu groß
// (<w>×<h>)" before anything is read.
boost::asio::awaitable<CursorShape> decode_cursor(Reader& reader, Decoders& decoders,
                                                  std::uint32_t hotspot_x, std::uint32_t hotspot_y,
                                                  std::uint32_t width, std::uint32_t height);

} // namespace tdw::vnc
