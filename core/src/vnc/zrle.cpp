/*
 * Decodes ZRLE. read_zrle inflates a length-prefixed zlib block through the connection's stream.
 * check_zrle_tiles and decode_zrle_tiles then walk the inflated bytes in 64 x 64 tiles from the
 * top left, with the right and bottom tiles cut to what remains. TileReader hands out bytes and
 * throws when too few remain, and TileWriter fills one tile in row order and stops at its last
 * pixel. check_tile consumes bytes exactly as decode_tile does, so data that passes the check
 * decodes without throwing.
 */
#include "vnc/zrle.h"

#include <algorithm>
#include <array>
#include <string>

#include "vnc/decoders.h"
#include "vnc/error.h"
#include "vnc/fb.h"
#include "vnc/inflate.h"
#include "vnc/decode_pixel.h"
#include "vnc/reader.h"

namespace tdw::vnc {

namespace {

constexpr std::uint32_t kTileSize = 64;

[[noreturn]] void too_short() { throw VncError::protocol("ZRLE: Daten zu kurz"); }

[[noreturn]] void unknown_type(std::uint8_t type) {
  throw VncError::protocol("ZRLE: unbekannter Tile-Typ " + std::to_string(type));
}

class TileReader {
public:
  explicit TileReader(std::span<const std::uint8_t> data) : data_(data) {}

  // pos_ never exceeds the size, so the subtraction cannot wrap, and nothing computes pos_ + n,
  // which could overflow for a huge n.
  const std::uint8_t* take(std::size_t n) {
    if (data_.size() - pos_ < n) {
      too_short();
    }
    const std::uint8_t* p = data_.data() + pos_;
    pos_ += n;
    return p;
  }
  std::uint8_t byte() { return *take(1); }
  // 1 plus the following bytes up to and including the first that is not 255.
  std::size_t run_length() {
    std::size_t len = 1;
    std::uint8_t b = 0;
    do {
      b = byte();
      len += b;
    } while (b == 255);
    return len;
  }

private:
  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
};

// Writes a tile's pixels in row order.
class TileWriter {
public:
  // left_ counts the tile's pixels not yet written; full() ends the run loops of decode_tile.
  TileWriter(std::uint32_t* origin, std::uint32_t stride, std::uint32_t width,
             std::uint32_t height)
      : row_(origin), stride_(stride), width_(width), height_(height),
        left_(std::size_t{width} * height) {}

  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  std::uint32_t* origin() const { return row_; }
  std::uint32_t stride() const { return stride_; }
  bool full() const { return left_ == 0; }

  // There is no bounds check here: decode_tile calls this only while the tile is not full.
  void pixel(std::uint32_t colour) {
    row_[col_] = colour;
    --left_;
    if (++col_ == width_) {
      col_ = 0;
      row_ += stride_;
    }
  }

  // `len` pixels of one colour, cut at the tile's end.
  void run(std::size_t len, std::uint32_t colour) {
    // Example: with 10 pixels left, a run of 300 writes 10, and the surplus is dropped.
    len = std::min(len, left_);
    left_ -= len;
    while (len > 0) {
      // Example: width 64, col_ 60 and len 10 fill 4 pixels to the row's end and then 6 on the
      // next row.
      const std::size_t span = std::min<std::size_t>(len, width_ - col_);
      std::fill_n(row_ + col_, span, colour);
      len -= span;
      col_ += static_cast<std::uint32_t>(span);
      if (col_ == width_) {
        col_ = 0;
        row_ += stride_;
      }
    }
  }

private:
  std::uint32_t* row_;
  std::uint32_t stride_;
  std::uint32_t width_;
  std::uint32_t height_;
  std::uint32_t col_ = 0;
  std::size_t left_;
};

// One row of packed palette indices, most significant bits first.
template <unsigned Bits>
void unpack_row(const std::uint8_t* p, std::uint32_t* row, std::uint32_t width,
                const std::uint32_t* palette) {
  // Example for Bits 2: 4 indices per byte and mask 3, so the byte 0b11100100 gives the indices 3,
  // 2, 1, 0.
  constexpr unsigned kPerByte = 8 / Bits;
  constexpr unsigned kMask = (1u << Bits) - 1;
  std::uint32_t c = 0;
  for (; c + kPerByte <= width; c += kPerByte, ++p) {
    const unsigned b = *p;
    for (unsigned k = 0; k < kPerByte; ++k) {
      row[c + k] = palette[(b >> (8 - Bits * (k + 1))) & kMask];
    }
  }
  // The remaining pixels come from one partly used byte, with k counting from its top bits. Width
  // 5 with Bits 2 takes pixel 4 from the top two bits of the second byte.
  for (unsigned k = 0; c < width; ++c, ++k) {
    row[c] = palette[(*p >> (8 - Bits * (k + 1))) & kMask];
  }
}

void read_palette(TileReader& in, std::size_t n, std::array<std::uint32_t, 128>& palette) {
  const std::uint8_t* p = in.take(n * 3);
  for (std::size_t i = 0; i < n; ++i, p += 3) {
    palette[i] = cpx(p);
  }
}

void decode_tile(TileReader& in, TileWriter t) {
  const std::uint8_t type = in.byte();
  const std::size_t area = std::size_t{t.width()} * t.height();
  // There are 128 entries because a packed palette has up to 127 colours; zero-filled, so unused
  // entries are 0.
  std::array<std::uint32_t, 128> palette{};
  if (type == 0) {
    const std::uint8_t* p = in.take(area * 3);
    std::uint32_t* row = t.origin();
    for (std::uint32_t r = 0; r < t.height(); ++r, row += t.stride()) {
      for (std::uint32_t c = 0; c < t.width(); ++c, p += 3) {
        row[c] = cpx(p);
      }
    }
  } else if (type == 1) {
    t.run(area, cpx(in.take(3)));
  } else if (type <= 16) {
    const std::size_t n = type;
    read_palette(in, n, palette);
    // Indices beyond the palette are black.
    std::fill(palette.begin() + static_cast<std::ptrdiff_t>(n), palette.begin() + 16,
              Framebuffer::kBlack);
    // Types 2 to 16 arrive here. Example: 3 colours use 2 bits, so width 10 needs (20 + 7) / 8 = 3
    // bytes per row.
    const unsigned bits = n == 2 ? 1 : n <= 4 ? 2 : 4;
    const std::size_t row_bytes = (std::size_t{t.width()} * bits + 7) / 8;
    const std::uint8_t* p = in.take(row_bytes * t.height());
    std::uint32_t* row = t.origin();
    for (std::uint32_t r = 0; r < t.height(); ++r, row += t.stride(), p += row_bytes) {
      switch (bits) {
      case 1:
        unpack_row<1>(p, row, t.width(), palette.data());
        break;
      case 2:
        unpack_row<2>(p, row, t.width(), palette.data());
        break;
      default:
        unpack_row<4>(p, row, t.width(), palette.data());
        break;
      }
    }
  } else if (type == 128) {
    // The run lengths themselves never reach the tile's end exactly; run() cuts the last one, so
    // the loop ends when the tile is full.
    while (!t.full()) {
      const std::uint32_t colour = cpx(in.take(3));
      t.run(in.run_length(), colour);
    }
  } else if (type >= 130) {
    // Types 130 to 255 give 2 to 127 colours; 129 falls through to unknown_type.
    const std::size_t n = type - 128u;
    read_palette(in, n, palette);
    while (!t.full()) {
      const std::uint8_t b = in.byte();
      const std::size_t index = b & 0x7Fu;
      // The low seven bits can name up to 127, beyond a smaller palette, so the index is checked
      // and such pixels are black.
      const std::uint32_t colour = index < n ? palette[index] : Framebuffer::kBlack;
      if (b & 0x80u) {
        t.run(in.run_length(), colour);
      } else {
        t.pixel(colour);
      }
    }
  } else {
    unknown_type(type);
  }
}

// Walks one tile as decode_tile does, failing where it fails, without
// producing pixels.
void check_tile(TileReader& in, std::uint32_t width, std::uint32_t height) {
  const std::uint8_t type = in.byte();
  const std::size_t area = std::size_t{width} * height;
  if (type == 0) {
    in.take(area * 3);
  } else if (type == 1) {
    in.take(3);
  } else if (type <= 16) {
    const unsigned bits = type == 2 ? 1 : type <= 4 ? 2 : 4;
    in.take(std::size_t{type} * 3);
    in.take((std::size_t{width} * bits + 7) / 8 * height);
  } else if (type == 128) {
    // Subtracting at most `left` mirrors the cut in run(), so an overlong last run cannot wrap
    // `left`.
    for (std::size_t left = area; left > 0;) {
      in.take(3);
      left -= std::min(left, in.run_length());
    }
  } else if (type >= 130) {
    in.take(std::size_t{type - 128u} * 3);
    for (std::size_t left = area; left > 0;) {
      // A byte with the high bit clear is one pixel, and a byte with it set is followed by a run
      // length.
      left -= (in.byte() & 0x80u) ? std::min(left, in.run_length()) : 1;
    }
  } else {
    unknown_type(type);
  }
}

} // namespace

void decode_zrle_tiles(std::span<const std::uint8_t> data, std::uint32_t width, std::uint32_t height,
                       std::uint32_t* origin, std::size_t stride) {
  TileReader in(data);
  for (std::uint32_t ty = 0; ty < height; ty += kTileSize) {
    const std::uint32_t th = std::min(kTileSize, height - ty);
    for (std::uint32_t tx = 0; tx < width; tx += kTileSize) {
      const std::uint32_t tw = std::min(kTileSize, width - tx);
      // The tile's top-left pixel is ty rows and tx columns from origin.
      decode_tile(in, TileWriter(origin + ty * stride + tx, static_cast<std::uint32_t>(stride), tw, th));
    }
  }
}

void decode_zrle_tiles(std::span<const std::uint8_t> data, std::uint32_t width,
                       std::uint32_t height, std::span<std::uint32_t> out) {
  decode_zrle_tiles(data, width, height, out.data(), width);
}

void check_zrle_tiles(std::span<const std::uint8_t> data, std::uint32_t width, std::uint32_t height) {
  TileReader in(data);
  for (std::uint32_t ty = 0; ty < height; ty += kTileSize) {
    const std::uint32_t th = std::min(kTileSize, height - ty);
    for (std::uint32_t tx = 0; tx < width; tx += kTileSize) {
      check_tile(in, std::min(kTileSize, width - tx), th);
    }
  }
}

boost::asio::awaitable<std::span<const std::uint8_t>> read_zrle(Reader& reader, Decoders& decoders,
                                                                std::uint32_t width, std::uint32_t height,
                                                                bool keep) {
  // The length is read only once four bytes are buffered, and the reader is filled only when fewer
  // are there.
  if (reader.buffered() < 4) {
    co_await reader.fill(4);
  }
  const std::uint32_t length = reader.take_u32();
  const std::size_t pixels = std::size_t{width} * height;
  const std::size_t tiles = std::size_t{(width + kTileSize - 1) / kTileSize} *
                            ((height + kTileSize - 1) / kTileSize);
  // No valid tile takes more than its type byte, a 127-colour palette and 4
  // bytes per pixel (plain RLE with runs of one): a block that inflates to
  // more is refused.
  const std::size_t limit = pixels * 4 + tiles * (1 + 127 * 3) + 1024;
  BlockInflater inflater(decoders.zrle_stream(), decoders.inflated(), decoders.discard(),
                         pixels * 3 + 1024, limit, keep);
  // The count is kept as 64 bits, and each pass consumes the buffered bytes and returns how many
  // of the block are still to come.
  for (std::uint64_t left = length; left > 0;) {
    if (reader.buffered() == 0) {
      co_await reader.fill(static_cast<std::size_t>(std::min<std::uint64_t>(left, Reader::kBufferSize / 2)));
    }
    left = inflate_buffered(reader, inflater, left);
  }
  co_return inflater.output();
}

} // namespace tdw::vnc
