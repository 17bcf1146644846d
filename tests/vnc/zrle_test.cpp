/*
 * Tests ZRLE decoding in three layers: tile parsing through decode_zrle_tiles on plain buffers,
 * zlib handling through BlockInflater and ZlibStream, and whole rectangles through DecodeHarness.
 * Tile data is built with Bytes, with cpx writing compact 3-byte pixels. zrle_rect puts a 4-byte
 * length in front of a block from a Deflater. When one Deflater feeds several rectangles in a
 * test, later blocks continue the same compressed stream, so the decoder must keep its inflate
 * state across rectangles, even when a rectangle fails or is dropped. Harness tests check the
 * pixels, the dirty region and the recorded encoding name.
 */
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/vnc_bytes.h"
#include "support/vnc_decode_harness.h"
#include "support/vnc_deflater.h"
#include "vnc/error.h"
#include "vnc/fb.h"
#include "vnc/inflate.h"
#include "vnc/inflate_stream.h"
#include "vnc/zrle.h"

namespace tdw::vnc {
namespace {

using testing::Bytes;
using testing::DecodeHarness;
using testing::Deflater;
using testing::opaque;

constexpr std::uint32_t kBlack = Framebuffer::kBlack;
// 16 is the RFB encoding number for ZRLE, passed as the last field of each harness rectangle.
constexpr std::int32_t kZrle = 16;

constexpr std::uint32_t A = 0x102030;
constexpr std::uint32_t B = 0x405060;
constexpr std::uint32_t C = 0x708090;

std::vector<std::uint32_t> decode(const std::vector<std::uint8_t>& data, std::uint32_t w,
                                  std::uint32_t h) {
  // The product is taken in std::size_t so w * h cannot wrap in 32 bits; pixels no tile writes
  // stay 0.
  std::vector<std::uint32_t> out(std::size_t{w} * h, 0);
  decode_zrle_tiles(data, w, h, out);
  return out;
}

std::vector<std::uint32_t> pixels(std::initializer_list<std::uint32_t> rgb) {
  std::vector<std::uint32_t> out;
  for (auto v : rgb) {
    // kBlack passes through unchanged so expected lists can mix out-of-palette black with opaque()
    // colours.
    out.push_back(v == kBlack ? kBlack : opaque(v));
  }
  return out;
}

TEST(ZrleTiles, TileTypes) {
  struct Case {
    const char* name;
    std::uint32_t w, h;
    std::vector<std::uint8_t> data;
    std::vector<std::uint32_t> expected;
  };
  const Case cases[] = {
      {"raw", 2, 1, Bytes().u8(0).cpx(A).cpx(B), pixels({A, B})},
      {"solid", 2, 2, Bytes().u8(1).cpx(C), pixels({C, C, C, C})},
      // Two colours, 1 bit per index; width 10 takes 2 bytes per row.
      {"palette 2, width 10", 10, 2,
       Bytes().u8(2).cpx(A).cpx(B).u8s({0b10000000, 0b01000000, 0b00000000, 0b11000000}),
       pixels({B, A, A, A, A, A, A, A, A, B, A, A, A, A, A, A, A, A, B, B})},
      // Three colours, 2 bits per index; index 3 lies beyond the palette.
      {"palette 3", 4, 1, Bytes().u8(3).cpx(A).cpx(B).cpx(C).u8(0b00011011), pixels({A, B, C, kBlack})},
      // Five colours, 4 bits per index; width 3 takes 2 bytes per row.
      {"palette 5, width 3", 3, 2,
       Bytes().u8(5).cpx(A).cpx(B).cpx(C).cpx(A).cpx(B).u8s({0x12, 0x30, 0x45, 0x00}),
       pixels({B, C, A, B, kBlack, A})},
      // A run of 1 + 255 + 255 + 3 = 514 pixels, then 62 more.
      {"plain RLE", 64, 9, Bytes().u8(128).cpx(A).u8s({255, 255, 3}).cpx(B).u8(61), {}},
      // Palette RLE: single pixels (top bit clear) and runs; index 5 of 3 colours is black.
      {"palette RLE", 6, 1, Bytes().u8(131).cpx(A).cpx(B).cpx(C).u8(2).u8(0x81).u8(1).u8(5).u8(0x80).u8(1),
       pixels({C, B, B, kBlack, A, A})},
      // A run past the tile's end is cut there; the next tile starts afresh.
      {"run cut at tile end", 65, 1, Bytes().u8(128).cpx(A).u8s({255, 10}).u8(1).cpx(B), {}},
  };
  // Cases with an empty expected list are checked by index after the loop.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = decode(c.data, c.w, c.h);
    if (!c.expected.empty()) {
      EXPECT_EQ(got, c.expected);
    }
  }
  // cases[5] is plain RLE on 64 x 9 = 576 pixels: the run of A covers indices 0 to 513, and B's
  // run of 61 + 1 = 62 covers 514 to 575.
  auto rle = decode(cases[5].data, 64, 9);
  EXPECT_EQ(rle[513], opaque(A));
  EXPECT_EQ(rle[514], opaque(B));
  EXPECT_EQ(rle[575], opaque(B));
  // cases[7] on 65 x 1: the run of 1 + 255 + 10 = 266 is cut after the first tile's 64 pixels; the
  // next byte, 1, is a solid tile for the 1 x 1 tile at x = 64.
  auto cut = decode(cases[7].data, 65, 1);
  EXPECT_EQ(cut[63], opaque(A));
  EXPECT_EQ(cut[64], opaque(B));
}

// Tiles go left to right, then down: (0,0) 64 x 64, (64,0) 1 x 64, (0,64) 64 x 1, (64,64) 1 x 1,
// which is the order of the four solid tiles below.
TEST(ZrleTiles, TilesOf64RowByRow) {
  // 65 x 65: tiles 64 x 64, 1 x 64, 64 x 1, 1 x 1, each solid.
  Bytes b;
  b.u8(1).cpx(A).u8(1).cpx(B).u8(1).cpx(C).u8(1).cpx(0x0000FF);
  auto got = decode(b, 65, 65);
  EXPECT_EQ(got[0], opaque(A));
  EXPECT_EQ(got[63 * 65 + 63], opaque(A));
  // Index 63 * 65 + 64 is row 63, column 64: the last row of the narrow right tile.
  EXPECT_EQ(got[63 * 65 + 64], opaque(B));
  EXPECT_EQ(got[64 * 65 + 63], opaque(C));
  EXPECT_EQ(got[64 * 65 + 64], opaque(0x0000FF));
}

TEST(ZrleTiles, Failures) {
  struct Case {
    std::vector<std::uint8_t> data;
    std::uint32_t w, h;
    std::string text;
  };
  const Case cases[] = {
      {{}, 1, 1, "ZRLE: Daten zu kurz"},
      {Bytes().u8(0).cpx(A), 2, 1, "ZRLE: Daten zu kurz"},
      {Bytes().u8(1).u8s({1, 2}), 1, 1, "ZRLE: Daten zu kurz"},
      {Bytes().u8(2).cpx(A).cpx(B), 8, 1, "ZRLE: Daten zu kurz"},
      {Bytes().u8(128).cpx(A), 4, 1, "ZRLE: Daten zu kurz"},
      {Bytes().u8(128).cpx(A).u8(255), 300, 1, "ZRLE: Daten zu kurz"},
      {Bytes().u8(130).cpx(A).cpx(B).u8(0x81), 4, 1, "ZRLE: Daten zu kurz"},
      {Bytes().u8(129), 1, 1, "ZRLE: unbekannter Tile-Typ 129"},
      {Bytes().u8(17), 1, 1, "ZRLE: unbekannter Tile-Typ 17"},
      {Bytes().u8(127), 1, 1, "ZRLE: unbekannter Tile-Typ 127"},
  };
  // Every case must throw a protocol VncError; returning normally is recorded as a failure.
  for (const Case& c : cases) {
    try {
      decode(c.data, c.w, c.h);
      ADD_FAILURE() << "no error for " << c.text;
    } catch (const VncError& e) {
      EXPECT_EQ(e.kind(), VncErrorKind::Protocol);
      EXPECT_EQ(e.detail(), c.text);
    }
  }
  // An empty rectangle reads nothing; bytes after the last tile are ignored.
  EXPECT_NO_THROW(decode({}, 0, 5));
  EXPECT_NO_THROW(decode(Bytes().u8(1).cpx(A).u8s({9, 9, 9}), 1, 1));
}

std::vector<std::uint8_t> zrle_rect(Deflater& z, const std::vector<std::uint8_t>& tiles) {
  auto packed = z.block(tiles);
  // The length is the compressed size only; the Deflater keeps its history for the next call.
  return Bytes().u32(packed.size()).append(packed);
}

TEST(Zrle, StreamLastsForTheConnection) {
  DecodeHarness h(8, 8);
  Deflater z;
  // The same tile data twice: the second block refers back into the first.
  Bytes tiles;
  tiles.u8(0);
  for (int i = 0; i < 64; ++i) {
    tiles.cpx(static_cast<std::uint32_t>(i * 0x030201));
  }
  Bytes b;
  b.append(zrle_rect(z, tiles)).append(zrle_rect(z, tiles));
  h.run(b, {{0, 0, 8, 8, kZrle}, {0, 0, 8, 8, kZrle}}, 5);
  // With i = 63 the colour is 63 * 0x030201 = 0xBD7E3F, which still fits in 24 bits.
  EXPECT_EQ(h.target.pixel(7, 7), opaque(63 * 0x030201));
  EXPECT_EQ(h.target.encoding, "ZRLE");
}

TEST(Zrle, BlockInflatingBeyondWhatTheRectangleHoldsIsAProtocolError) {
  // A 1 x 1 rectangle whose block inflates to 16 MB, inside the framebuffer
  // and outside it (where the output would only be dropped).
  Bytes bomb;
  // One solid tile of 4 bytes, then 16 MiB of zeros that compress to very little.
  bomb.u8(1).cpx(A).fill(16 << 20, 0);
  for (std::uint32_t x : {0u, 8u}) {
    SCOPED_TRACE(x);
    DecodeHarness h(8, 8);
    Deflater z;
    EXPECT_EQ(h.error(zrle_rect(z, bomb), {x, 0, 1, 1, kZrle}),
              "Protokollfehler: zlib: mehr Daten als das Rechteck fasst");
    EXPECT_FALSE(h.target.fb.dirty());
    // The small capacity shows the inflate buffer is not grown to hold the oversized output, even
    // where that output would only be dropped.
    EXPECT_LT(h.decoders.inflated().capacity(), 4096u);
  }
}

TEST(BlockInflater, StopsOneByteBeyondTheLargestValidSize) {
  Deflater z;
  const std::vector<std::uint8_t> bomb = z.block(std::vector<std::uint8_t>(16 << 20, 0));
  for (bool keep : {true, false}) {
    SCOPED_TRACE(keep);
    ZlibStream stream;
    ScratchBuffer<std::uint8_t> out;
    std::array<std::uint8_t, 4096> discard{};
    // Checked for both values of keep: produced() reaches 1001, one past 1000, and out stays
    // within 1000 bytes.
    BlockInflater inflater(stream, out, discard, 100, 1000, keep);
    EXPECT_THROW(inflater.feed(bomb), VncError);
    EXPECT_EQ(inflater.produced(), 1001u);
    EXPECT_LE(out.capacity(), 1000u);
  }
}

TEST(ZlibStream, HeaderIsCheckedWhereverTheInputIsCut) {
  Deflater z;
  const std::vector<std::uint8_t> data(300, 7);
  const std::vector<std::uint8_t> block = z.block(data);
  {
    // One byte at a time: the header straddles calls.
    ZlibStream stream;
    std::vector<std::uint8_t> out(400);
    std::size_t produced = 0;
    for (std::size_t i = 0; i < block.size(); ++i) {
      // One byte per call, each consumed, so the two header bytes must be joined across separate
      // calls.
      const auto step = stream.inflate(std::span(block).subspan(i, 1), std::span(out).subspan(produced));
      EXPECT_EQ(step.consumed, 1u);
      produced += step.produced;
    }
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + produced), data);
  }
  const struct {
    std::uint8_t cmf, flg;
    const char* text;
  } bad[] = {
      {0x78, 0x9D, "zlib: incorrect header check"},
      {0x77, 0x85, "zlib: unknown compression method"},     // method 7
      {0x88, 0x98, "zlib: invalid window size"},            // 64 KiB window
      {0x78, 0xBB, "zlib: need dictionary"},                // preset dictionary
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.text);
    // A zlib header's CMF * 256 + FLG must be a multiple of 31. 0x789D gives 30877 = 31 * 996 + 1,
    // so only the first case fails that check. For example 0x78BB gives 30907 = 31 * 997, so it
    // passes and reaches the dictionary check.
    ASSERT_EQ((c.cmf * 256 + c.flg) % 31 == 0, std::string(c.text) != "zlib: incorrect header check");
    ZlibStream stream;
    std::vector<std::uint8_t> out(16);
    // The two bytes after the header are an empty final fixed deflate block, so only the header
    // can cause the error.
    const std::uint8_t header[] = {c.cmf, c.flg, 0x03, 0x00};
    try {
      stream.inflate(header, out);
      ADD_FAILURE();
    } catch (const VncError& e) {
      EXPECT_EQ(e.detail(), c.text);
    }
  }
}

TEST(Zrle, RectangleOutsideStillAdvancesTheStream) {
  DecodeHarness h(8, 8);
  Deflater z;
  Bytes tiles;
  tiles.u8(1).cpx(C);
  Bytes b;
  b.append(zrle_rect(z, tiles)).append(zrle_rect(z, tiles));
  // The first rectangle at x = 8 is outside the 8 x 8 framebuffer. Its block must still be
  // inflated, or the second block, which depends on the first, would not decode.
  h.run(b, {{8, 0, 4, 4, kZrle}, {0, 0, 4, 4, kZrle}});
  EXPECT_EQ(h.target.fb.dirty(), (DirtyRect{0, 0, 4, 4}));
  EXPECT_EQ(h.target.pixel(3, 3), opaque(C));
}

TEST(Zrle, CorruptOrShortData) {
  DecodeHarness h(8, 8);
  // Four bytes with no valid zlib header produce a zlib-prefixed protocol error.
  EXPECT_EQ(h.error(Bytes().u32(4).u8s({1, 2, 3, 4}), {0, 0, 1, 1, kZrle}).rfind("Protokollfehler: zlib: ", 0),
            0u);
  DecodeHarness h2(8, 8);
  Deflater z;
  // The block inflates correctly but holds a raw tile with one pixel where 2 x 1 needs two.
  EXPECT_EQ(h2.error(zrle_rect(z, Bytes().u8(0).cpx(A)), {0, 0, 2, 1, kZrle}),
            "Protokollfehler: ZRLE: Daten zu kurz");
  EXPECT_FALSE(h2.target.fb.dirty());
  // A failed rectangle leaves the encoding name unset.
  EXPECT_EQ(h2.target.encoding, "");
}

} // namespace
} // namespace tdw::vnc
