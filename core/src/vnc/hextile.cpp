/*
 * Decodes a Hextile rectangle from the reader into a pixel span, one 16 x 16 tile at a time, left
 * to right and top to bottom. For each tile, decode_hextile works out the tile's byte length from
 * its subencoding byte and, when present, its subrect count. It then waits until that many bytes
 * are buffered and hands the bytes after the subencoding byte to decode_tile. decode_tile paints
 * the tile through fill and updates the background and foreground carried on to the next tile.
 * With no output the tile's origin is null, so colours are still tracked but nothing is written.
 */
#include "vnc/hextile.h"

#include <algorithm>

#include "vnc/fb.h"
#include "vnc/decode_pixel.h"
#include "vnc/reader.h"

namespace tdw::vnc {

namespace {

// Bits of the subencoding byte. When the raw bit is set, the others are not consulted.
constexpr std::uint8_t kRaw = 1;
constexpr std::uint8_t kBackgroundSpecified = 2;
constexpr std::uint8_t kForegroundSpecified = 4;
constexpr std::uint8_t kAnySubrects = 8;
constexpr std::uint8_t kSubrectsColoured = 16;

// A tile's place in the output. The origin is null when the output is being dropped.
struct Tile {
  std::uint32_t* origin; // top-left pixel of the tile in the output
  std::uint32_t stride;  // output row length
  std::uint32_t width;
  std::uint32_t height;
};

// Paints a w x h block at (x, y) inside the tile. Callers clip the block to the tile, so no bounds
// are checked here.
void fill(const Tile& t, std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h,
          std::uint32_t colour) {
  std::uint32_t* row = t.origin + std::size_t{y} * t.stride + x;
  for (std::uint32_t r = 0; r < h; ++r, row += t.stride) {
    std::fill_n(row, w, colour);
  }
}

// Decodes one complete tile from `p`. Returns the colours to carry on.
void decode_tile(const std::uint8_t* p, std::uint8_t sub, const Tile& t, std::uint32_t& bg,
                 std::uint32_t& fg) {
  // Raw pixels come 4 bytes each, row by row. The carried background and foreground stay as they
  // were.
  if (sub & kRaw) {
    std::uint32_t* row = t.origin;
    for (std::uint32_t r = 0; r < t.height; ++r, row += t.stride) {
      for (std::uint32_t c = 0; c < t.width; ++c, p += 4) {
        row[c] = px4(p);
      }
    }
    return;
  }
  if (sub & kBackgroundSpecified) {
    bg = px4(p);
    p += 4;
  }
  // With a null origin nothing is painted, but a background read above still carries on to later
  // tiles.
  if (t.origin) {
    fill(t, 0, 0, t.width, t.height, bg);
  }
  if (sub & kForegroundSpecified) {
    fg = px4(p);
    p += 4;
  }
  if (!(sub & kAnySubrects)) {
    return;
  }
  const std::uint8_t count = *p++;
  const bool coloured = (sub & kSubrectsColoured) != 0;
  for (std::uint8_t i = 0; i < count; ++i) {
    std::uint32_t colour = fg;
    if (coloured) {
      colour = px4(p);
      p += 4;
    }
    // Each subrect packs x and y into the nibbles of its first byte, and width - 1 and height - 1
    // into its second. For example, 0x23 0x41 places a block at (2, 3) that is 5 wide and 2 high.
    const std::uint32_t sx = p[0] >> 4;
    const std::uint32_t sy = p[0] & 0x0F;
    const std::uint32_t sw = (p[1] >> 4) + 1u;
    const std::uint32_t sh = (p[1] & 0x0F) + 1u;
    p += 2;
    // Edge tiles can be narrower than 16, so a subrect that starts outside the tile is skipped and
    // one that runs past it is cut. For example, with tile width 10, sx 8 and sw 5, the block is 2
    // wide.
    if (t.origin && sx < t.width && sy < t.height) {
      fill(t, sx, sy, std::min(sw, t.width - sx), std::min(sh, t.height - sy), colour);
    }
  }
}

} // namespace

boost::asio::awaitable<void> decode_hextile(Reader& reader, std::uint32_t width,
                                            std::uint32_t height, std::span<std::uint32_t> out) {
  const bool keep = !out.empty();
  std::uint32_t bg = Framebuffer::kBlack;
  std::uint32_t fg = Framebuffer::kBlack;
  for (std::uint32_t ty = 0; ty < height; ty += 16) {
    // The last row of tiles takes what is left. For example, a height of 40 gives tile heights of
    // 16, 16 and 8.
    const std::uint32_t th = std::min(16u, height - ty);
    for (std::uint32_t tx = 0; tx < width; tx += 16) {
      const std::uint32_t tw = std::min(16u, width - tx);
      // Work out the tile's length from its header bytes, make sure the
      // whole tile is buffered (at most 1,540 bytes), then parse in place.
      if (reader.buffered() < 1) {
        co_await reader.fill(1);
      }
      const std::uint8_t sub = reader.data()[0];
      // The count starts at 1 for the subencoding byte itself.
      std::size_t need = 1;
      if (sub & kRaw) {
        // A full 16 x 16 raw tile needs 1 + 1024 = 1025 bytes.
        need += std::size_t{tw} * th * 4;
      } else {
        need += (sub & kBackgroundSpecified ? 4 : 0) + (sub & kForegroundSpecified ? 4 : 0);
        if (sub & kAnySubrects) {
          need += 1;
          if (reader.buffered() < need) {
            co_await reader.fill(need);
          }
          // The subrect count is the byte just before `need`. Each coloured subrect takes 6 bytes
          // (a pixel plus 2), each plain one takes 2.
          need += std::size_t{reader.data()[need - 1]} * (sub & kSubrectsColoured ? 6 : 2);
        }
      }
      if (reader.buffered() < need) {
        co_await reader.fill(need);
      }
      // The stride is the rectangle's width, so each tile's rows land in the right rows of `out`.
      Tile tile{keep ? out.data() + std::size_t{ty} * width + tx : nullptr, width, tw, th};
      // A raw tile that is being dropped carries no colour, so it is not parsed at all. Every
      // other tile is parsed even when dropped, to keep the background and foreground in step.
      if (keep || !(sub & kRaw)) {
        decode_tile(reader.data().data() + 1, sub, tile, bg, fg);
      }
      // Consumed only after parsing, because decode_tile reads the bytes in place from the
      // reader's buffer.
      reader.consume(need);
    }
  }
}

} // namespace tdw::vnc
