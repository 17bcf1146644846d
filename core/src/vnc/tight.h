#pragma once

#include <cstdint>
#include <span>

#include <boost/asio/awaitable.hpp>

namespace tdw::vnc {

class Decoders;
class Reader;

// Tight: the control byte (stream resets, then fill, JPEG or basic
// compression with the copy, palette or gradient filter), decoded into `out`
// (width * height entries). With an empty `out` the rectangle is read, its
// data still goes through its zlib stream, and the pixels are dropped.
// Throws Protocol "Tight: unbekannter Typ <hex>", "Tight: unbekannter Filter
// <id>", "Tight: zu wenig Daten (<got> von <wanted>)", "zlib: …", "JPEG: …".
boost::asio::awaitable<void> decode_tight(Reader& reader, Decoders& decoders, std::uint32_t width,
                                          std::uint32_t height, std::span<std::uint32_t> out);

// The pixel data of a basic rectangle: fewer than 12 expected bytes come
// raw; otherwise a compact length and zlib data for Tight stream `id`, which
// must inflate to exactly `expected` bytes. Returns those `expected`
// bytes, or nothing when `keep` is false.
boost::asio::awaitable<std::span<const std::uint8_t>> tight_data(Reader& reader,
                                                                 Decoders& decoders, unsigned id,
                                                                 std::size_t expected, bool keep);

} // namespace tdw::vnc
