#pragma once

#include <cstdint>
#include <span>

#include <boost/asio/awaitable.hpp>

namespace tdw::vnc {

class Reader;

// Hextile: 16 x 16 tiles, row by row, into `out` (width * height entries).
// The background and foreground colours carry over from tile to tile and
// start black for every rectangle. With an empty `out` the tiles are read and
// dropped.
boost::asio::awaitable<void> decode_hextile(Reader& reader, std::uint32_t width,
                                            std::uint32_t height, std::span<std::uint32_t> out);

} // namespace tdw::vnc
