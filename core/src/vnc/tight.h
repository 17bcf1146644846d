#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include <boost/asio/awaitable.hpp>

namespace tdw::vnc {

class Decoders;
class Reader;

// A Tight rectangle read whole: what it draws. Its data and palette point
// into the decoders' buffers and last until the next rectangle.
struct TightRect {
  enum class Kind { Fill, Jpeg, Basic };
  Kind kind = Kind::Fill;
  std::uint32_t colour = 0;            // Fill
  std::span<const std::uint8_t> data;  // Jpeg: the image; Basic: the filtered pixel data
  std::uint8_t filter = 0;             // Basic: copy 0, palette 1, gradient 2
  std::span<const std::uint32_t> palette;  // Basic with the palette filter
};

// Tight: the control byte (stream resets, then fill, JPEG or basic
// compression with the copy, palette or gradient filter) and everything that
// follows, into `rect`. Without `keep` the rectangle is read, its data still
// goes through its zlib stream, and nothing is kept. Throws Protocol
// "Tight: unbekannter Typ <hex>", "Tight: unbekannter Filter <id>",
// "Tight: zu wenig Daten (<got> von <wanted>)", "zlib: …".
boost::asio::awaitable<void> read_tight(Reader& reader, Decoders& decoders, std::uint32_t width,
                                        std::uint32_t height, bool keep, TightRect& rect);

// Draws a Fill or Basic rectangle into rows of `stride` pixels from
// `origin`; cannot fail. (A JPEG image is decoded by the JpegDecoder, which
// can.)
void draw_tight(const TightRect& rect, std::uint32_t width, std::uint32_t height, std::uint32_t* origin,
                std::size_t stride);

} // namespace tdw::vnc
