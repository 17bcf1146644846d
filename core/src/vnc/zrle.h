#pragma once

#include <cstdint>
#include <span>

#include <boost/asio/awaitable.hpp>

namespace tdw::vnc {

class Decoders;
class Reader;

// Decodes inflated ZRLE data: 64 x 64 tiles, row by row, into `out`
// (width * height entries). Throws Protocol "ZRLE: Daten zu kurz" when the
// data ends inside a tile and "ZRLE: unbekannter Tile-Typ <t>" for the
// types 17 to 127 and 129. Bytes after the last tile are ignored.
void decode_zrle_tiles(std::span<const std::uint8_t> data, std::uint32_t width,
                       std::uint32_t height, std::span<std::uint32_t> out);

// ZRLE: a u32 length and that much zlib data for the connection's ZRLE
// stream, decoded into `out`. With an empty `out` the data still goes through
// the stream (which must stay in step) but its output is dropped.
boost::asio::awaitable<void> decode_zrle(Reader& reader, Decoders& decoders, std::uint32_t width,
                                         std::uint32_t height, std::span<std::uint32_t> out);

} // namespace tdw::vnc
