#pragma once

#include <cstdint>
#include <span>

#include <boost/asio/awaitable.hpp>

namespace tdw::vnc {

class Decoders;
class Reader;

// Decodes inflated ZRLE data: 64 x 64 tiles, row by row, into rows of
// `stride` pixels from `origin`. Throws Protocol "ZRLE: Daten zu kurz" when
// the data ends inside a tile and "ZRLE: unbekannter Tile-Typ <t>" for the
// types 17 to 127 and 129. Bytes after the last tile are ignored.
void decode_zrle_tiles(std::span<const std::uint8_t> data, std::uint32_t width, std::uint32_t height,
                       std::uint32_t* origin, std::size_t stride);
// The same into `out` (width * height entries).
void decode_zrle_tiles(std::span<const std::uint8_t> data, std::uint32_t width,
                       std::uint32_t height, std::span<std::uint32_t> out);
// Throws what decode_zrle_tiles would throw, producing no pixels: once this has
// passed, decoding cannot fail and may go straight into the framebuffer.
void check_zrle_tiles(std::span<const std::uint8_t> data, std::uint32_t width, std::uint32_t height);

// ZRLE: a u32 length and that much zlib data for the connection's ZRLE
// stream, returned inflated. Without `keep` the data still goes through the
// stream (which must stay in step) but nothing is returned.
boost::asio::awaitable<std::span<const std::uint8_t>> read_zrle(Reader& reader, Decoders& decoders,
                                                                std::uint32_t width, std::uint32_t height,
                                                                bool keep);

} // namespace tdw::vnc
