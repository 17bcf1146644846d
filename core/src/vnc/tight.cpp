/*
 * Reads one Tight-encoded rectangle and draws it. read_tight parses the control byte, resets the
 * zlib streams it names, and fills a TightRect with a fill colour, JPEG bytes, or filtered basic
 * data held in the decoders' buffers. draw_tight then paints fill and basic rectangles into the
 * framebuffer through the filter helpers.
 */
#include "vnc/tight.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <string>

#include "vnc/decoders.h"
#include "vnc/error.h"
#include "vnc/inflate.h"
#include "vnc/decode_pixel.h"
#include "vnc/reader.h"
#include "vnc/tight_filters.h"

namespace tdw::vnc {

namespace {

// Type values from the control byte's high nibble; 0 to 7 are basic compression, with the low two
// bits naming the zlib stream.
constexpr unsigned kFill = 8;
constexpr unsigned kJpeg = 9;
// Bit 6 of the control byte, also part of the type: a filter byte follows.
constexpr std::uint8_t kFilterFollows = 0x40;
constexpr std::uint8_t kFilterCopy = 0;
constexpr std::uint8_t kFilterPalette = 1;
constexpr std::uint8_t kFilterGradient = 2;
// Basic data shorter than this is sent uncompressed, without a length.
constexpr std::size_t kMinCompressed = 12;

std::string hex(unsigned v) {
  char text[8];
  std::snprintf(text, sizeof text, "%x", v);
  return text;
}

} // namespace

boost::asio::awaitable<void> read_tight(Reader& reader, Decoders& decoders, std::uint32_t width,
                                        std::uint32_t height, bool keep, TightRect& rect) {
  if (reader.buffered() < 1) {
    co_await reader.fill(1);
  }
  const std::uint8_t control = reader.take_u8();
  // Each of the low four bits resets one of the four zlib streams before this rectangle's data is
  // read.
  for (unsigned i = 0; i < 4; ++i) {
    if (control & (1u << i)) {
      decoders.tight_stream(i).reset();
    }
  }
  const unsigned type = control >> 4;
  const std::size_t pixels = std::size_t{width} * height;
  if (type == kFill) {
    if (reader.buffered() < 3) {
      co_await reader.fill(3);
    }
    rect.kind = TightRect::Kind::Fill;
    // The fill colour comes as three bytes, which tpx turns into one pixel.
    rect.colour = tpx(reader.data().data());
    reader.consume(3);
    co_return;
  }
  if (type == kJpeg) {
    std::optional<std::size_t> length = reader.take_compact_len();
    if (!length) {
      length = co_await reader.compact_len();
    }
    // An unwanted JPEG is skipped by its length rather than copied.
    if (!keep) {
      co_await reader.skip(*length);
      co_return;
    }
    std::span<std::uint8_t> jpeg = decoders.data().get(*length);
    co_await reader.read_into(jpeg);
    rect.kind = TightRect::Kind::Jpeg;
    rect.data = jpeg;
    co_return;
  }
  if (type > kJpeg) {
    throw VncError::protocol("Tight: unbekannter Typ " + hex(type));
  }

  // Basic compression: the filter, its palette, then the data.
  std::uint8_t filter = kFilterCopy;
  if (control & kFilterFollows) {
    if (reader.buffered() < 1) {
      co_await reader.fill(1);
    }
    filter = reader.take_u8();
  }
  std::size_t colours = 0;
  std::size_t expected = pixels * 3;
  switch (filter) {
  case kFilterCopy:
  case kFilterGradient:
    break;
  case kFilterPalette: {
    if (reader.buffered() < 1) {
      co_await reader.fill(1);
    }
    // The count byte is one less than the colours, so 255 means 256, which still fits the palette
    // array.
    colours = std::size_t{reader.take_u8()} + 1;
    std::array<std::uint32_t, 256>& palette = decoders.tight_palette();
    if (reader.buffered() < colours * 3) {
      co_await reader.fill(colours * 3);
    }
    const std::uint8_t* p = reader.data().data();
    for (std::size_t i = 0; i < colours; ++i, p += 3) {
      palette[i] = tpx(p);
    }
    reader.consume(colours * 3);
    // Two colours pack one bit per pixel with rows padded to a byte: 10 wide and 4 high needs
    // (10+7)/8*4 = 8 bytes.
    expected = colours == 2 ? (std::size_t{width} + 7) / 8 * height : pixels;
    break;
  }
  default:
    throw VncError::protocol("Tight: unbekannter Filter " + std::to_string(filter));
  }

  // Fewer than 12 bytes of data come raw; otherwise a compact length and
  // zlib data for the stream the type names, which must inflate to exactly
  // the expected size.
  std::span<const std::uint8_t> data;
  if (expected < kMinCompressed) {
    if (reader.buffered() < expected) {
      co_await reader.fill(expected);
    }
    std::span<std::uint8_t> raw = decoders.data().get(expected);
    std::copy_n(reader.data().data(), expected, raw.data());
    reader.consume(expected);
    data = raw;
  } else {
    std::optional<std::size_t> length = reader.take_compact_len();
    if (!length) {
      length = co_await reader.compact_len();
    }
    // Data for type t inflates through stream t & 3, continuing that stream's state unless a reset
    // bit cleared it.
    BlockInflater inflater(decoders.tight_stream(type & 3u), decoders.inflated(), decoders.discard(),
                           expected, expected, keep);
    for (std::uint64_t left = *length; left > 0;) {
      if (reader.buffered() == 0) {
        // Waits for at most half the reader's buffer at a time, so a long stream is fed in pieces.
        co_await reader.fill(static_cast<std::size_t>(std::min<std::uint64_t>(left, Reader::kBufferSize / 2)));
      }
      // The loop ends once all compressed bytes of the length have been handed over.
      left = inflate_buffered(reader, inflater, left);
    }
    if (inflater.produced() < expected) {
      throw VncError::protocol("Tight: zu wenig Daten (" + std::to_string(inflater.produced()) +
                               " von " + std::to_string(expected) + ")");
    }
    data = inflater.output();
  }
  rect.kind = TightRect::Kind::Basic;
  rect.filter = filter;
  // Only the colours read for this rectangle are exposed; other palette entries may be left from
  // earlier rectangles.
  rect.palette = std::span<const std::uint32_t>(decoders.tight_palette()).first(colours);
  rect.data = data;
}

void draw_tight(const TightRect& rect, std::uint32_t width, std::uint32_t height, std::uint32_t* origin,
                std::size_t stride) {
  if (rect.kind == TightRect::Kind::Fill) {
    for (std::uint32_t y = 0; y < height; ++y) {
      std::fill_n(origin + y * stride, width, rect.colour);
    }
    return;
  }
  switch (rect.filter) {
  case kFilterCopy:
    tight_copy(rect.data, width, height, origin, stride);
    break;
  case kFilterPalette:
    tight_palette(rect.data, rect.palette, width, height, origin, stride);
    break;
  // Gradient, the one filter left that read_tight accepts.
  default:
    tight_gradient(rect.data, width, height, origin, stride);
    break;
  }
}

} // namespace tdw::vnc
