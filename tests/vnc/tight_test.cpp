#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include "support/vnc_bytes.h"
#include "support/vnc_decode_harness.h"
#include "support/vnc_deflater.h"
#include "vnc/fb.h"

namespace tdw::vnc {
namespace {

using testing::Bytes;
using testing::DecodeHarness;
using testing::Deflater;
using testing::opaque;

constexpr std::uint32_t kBlack = Framebuffer::kBlack;
constexpr std::int32_t kTight = 7;

constexpr std::uint32_t A = 0x102030;
constexpr std::uint32_t B = 0xA0B0C0;
constexpr std::uint32_t C = 0x00FF7F;

// Basic-compression data as the server sends it: raw below 12 bytes,
// otherwise a compact length and a block of the stream.
Bytes data_block(Deflater& z, const std::vector<std::uint8_t>& data) {
  Bytes b;
  if (data.size() < 12) {
    return b.append(data);
  }
  auto packed = z.block(data);
  return b.compact(packed.size()).append(packed);
}

std::vector<std::uint8_t> tpixels(std::initializer_list<std::uint32_t> rgb) {
  Bytes b;
  for (auto v : rgb) {
    b.tpx(v);
  }
  return b;
}

TEST(Tight, FillAfterResettingEveryStream) {
  DecodeHarness h(4, 4);
  EXPECT_TRUE(h.rect(Bytes().u8(0x8F).tpx(A), {1, 1, 3, 2, kTight}));
  EXPECT_EQ(h.area(1, 1, 3, 2), std::vector<std::uint32_t>(6, opaque(A)));
  EXPECT_EQ(h.target.fb.dirty(), (DirtyRect{1, 1, 3, 2}));
  EXPECT_EQ(h.target.encoding, "Tight");
}

TEST(Tight, CopyFilterCompressedFromTwelveBytes) {
  DecodeHarness h(4, 4);
  Deflater z;
  // 2 x 2 pixels are 12 bytes: compressed, on stream 0.
  Bytes b;
  b.u8(0x00).append(data_block(z, tpixels({A, B, C, A})));
  // 1 x 3 pixels are 9 bytes: raw, with the explicit copy filter on stream 2.
  b.u8(0x60).u8(0).append(tpixels({C, B, A}));
  h.run(b, {{0, 0, 2, 2, kTight}, {3, 0, 1, 3, kTight}});
  EXPECT_EQ(h.area(0, 0, 2, 2), (std::vector<std::uint32_t>{opaque(A), opaque(B), opaque(C), opaque(A)}));
  EXPECT_EQ(h.area(3, 0, 1, 3), (std::vector<std::uint32_t>{opaque(C), opaque(B), opaque(A)}));
}

TEST(Tight, StreamsKeepTheirHistoryUntilReset) {
  DecodeHarness h(8, 8);
  const auto pixels = tpixels({A, B, C, A, B, C, A, B, C, A, B, C, A, B, C, A});
  Deflater first;
  Deflater fresh;
  Bytes b;
  // Stream 1 twice from one compressor, then a reset of stream 1 (control
  // bit 1) with data from a fresh compressor.
  b.u8(0x10).append(data_block(first, pixels));
  b.u8(0x10).append(data_block(first, pixels));
  b.u8(0x12).append(data_block(fresh, pixels));
  h.run(b, {{0, 0, 4, 4, kTight}, {4, 0, 4, 4, kTight}, {0, 4, 4, 4, kTight}});
  EXPECT_EQ(h.target.pixel(7, 3), opaque(A));
  EXPECT_EQ(h.target.pixel(3, 7), opaque(A));

  // Without the reset the fresh compressor's data does not fit the stream.
  Deflater fresh2;
  EXPECT_EQ(h.error(Bytes().u8(0x10).append(data_block(fresh2, pixels)), {0, 0, 4, 4, kTight})
                .rfind("Protokollfehler: zlib: ", 0),
            0u);
}

TEST(Tight, Palettes) {
  struct Case {
    const char* name;
    std::uint32_t w, h;
    Bytes bytes;
    std::vector<std::uint32_t> expected;
  };
  Deflater z;
  const Case cases[] = {
      // Two colours, one bit per pixel, most significant first.
      {"two colours", 8, 1, Bytes().u8(0x40).u8(1).u8(1).tpx(A).tpx(B).u8(0x80),
       {opaque(B), opaque(A), opaque(A), opaque(A), opaque(A), opaque(A), opaque(A), opaque(A)}},
      // Rows padded to whole bytes: 9 x 2 takes 4 bytes.
      {"two colours, padded rows", 9, 2,
       Bytes().u8(0x40).u8(1).u8(1).tpx(A).tpx(B).u8s({0x00, 0x80, 0x80, 0x00}),
       {opaque(A), opaque(A), opaque(A), opaque(A), opaque(A), opaque(A), opaque(A), opaque(A),
        opaque(B), opaque(B), opaque(A), opaque(A), opaque(A), opaque(A), opaque(A), opaque(A),
        opaque(A), opaque(A)}},
      // One colour: a byte per pixel; anything but 0 is black.
      {"one colour", 3, 1, Bytes().u8(0x40).u8(1).u8(0).tpx(C).u8s({0, 1, 0}),
       {opaque(C), kBlack, opaque(C)}},
      // Three colours: index 7 is black.
      {"three colours", 4, 1, Bytes().u8(0x40).u8(1).u8(2).tpx(A).tpx(B).tpx(C).u8s({2, 1, 0, 7}),
       {opaque(C), opaque(B), opaque(A), kBlack}},
      // 4 x 4 indices are 16 bytes: compressed on stream 3.
      {"compressed indices", 4, 4,
       Bytes().u8(0x70).u8(1).u8(2).tpx(A).tpx(B).tpx(C).append(
           data_block(z, {0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 9})),
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecodeHarness h(16, 16);
    EXPECT_TRUE(h.rect(c.bytes, {0, 0, c.w, c.h, kTight}));
    if (!c.expected.empty()) {
      EXPECT_EQ(h.area(0, 0, c.w, c.h), c.expected);
    } else {
      EXPECT_EQ(h.target.pixel(2, 0), opaque(C));
      EXPECT_EQ(h.target.pixel(3, 3), kBlack);
    }
  }
}

TEST(Tight, Gradient) {
  DecodeHarness h(4, 4);
  Deflater z;
  // Hand-worked: wrap-around, clamping above 255 (green, last pixel) and
  // below 0 (blue, last pixel).
  const std::vector<std::uint8_t> diffs = {200, 0, 255, 100, 250, 1, 10, 250, 1, 0, 1, 7};
  EXPECT_TRUE(h.rect(Bytes().u8(0x40).u8(2).append(data_block(z, diffs)), {0, 0, 2, 2, kTight}));
  EXPECT_EQ(h.area(0, 0, 2, 2), (std::vector<std::uint32_t>{opaque(0xC800FF), opaque(0x2CFA00),
                                                           opaque(0xD2FA00), opaque(0x360007)}));
  // One row: a running sum per channel, modulo 256 (9 bytes, raw).
  EXPECT_TRUE(h.rect(Bytes().u8(0x40).u8(2).u8s({1, 2, 3, 0x80, 0x80, 0x80, 0x80, 0, 1}),
                     {0, 3, 3, 1, kTight}));
  EXPECT_EQ(h.area(0, 3, 3, 1),
            (std::vector<std::uint32_t>{opaque(0x010203), opaque(0x818283), opaque(0x018284)}));
  // All differences 0: black.
  EXPECT_TRUE(h.rect(Bytes().u8(0x40).u8(2).append(data_block(z, std::vector<std::uint8_t>(48, 0))),
                     {0, 0, 4, 4, kTight}));
  EXPECT_EQ(h.area(0, 0, 4, 4), std::vector<std::uint32_t>(16, kBlack));
}

TEST(Tight, Failures) {
  Deflater z;
  struct Case {
    const char* name;
    Bytes bytes;
    std::uint32_t w, h;
    std::string message;
  };
  const Case cases[] = {
      {"type a", Bytes().u8(0xA0), 1, 1, "Protokollfehler: Tight: unbekannter Typ a"},
      {"type f", Bytes().u8(0xF3), 1, 1, "Protokollfehler: Tight: unbekannter Typ f"},
      {"filter 3", Bytes().u8(0x60).u8(3), 1, 1, "Protokollfehler: Tight: unbekannter Filter 3"},
      // 8 x 8 copy data is 192 bytes; the block holds 100.
      {"short stream", Bytes().u8(0x00).append(data_block(z, std::vector<std::uint8_t>(100, 7))), 8, 8,
       "Protokollfehler: Tight: zu wenig Daten (100 von 192)"},
      {"corrupt", Bytes().u8(0x20).compact(4).u8s({0xDE, 0xAD, 0xBE, 0xEF}), 8, 8, "zlib"},
      {"short read", Bytes().u8(0x80).u8s({1, 2}), 1, 1, "Verbindung vom Server geschlossen"},
      {"bad jpeg", Bytes().u8(0x90).compact(4).u8s({1, 2, 3, 4}), 4, 4, "Protokollfehler: JPEG: "},
      // A frame header of 0 x 0 pixels (SOI, SOF0 with one component): no
      // image, and no image too large either.
      {"empty jpeg",
       Bytes().u8(0x90).compact(15).u8s(
           {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x11, 0x00}),
       4, 4, "Protokollfehler: JPEG: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecodeHarness h(16, 16);
    const std::string got = h.error(c.bytes, {0, 0, c.w, c.h, kTight});
    if (std::string(c.message) == "zlib") {
      EXPECT_EQ(got.rfind("Protokollfehler: zlib: ", 0), 0u) << got;
    } else if (c.message.back() == ' ') {
      EXPECT_EQ(got.rfind(c.message, 0), 0u) << got;
    } else {
      EXPECT_EQ(got, c.message);
    }
    EXPECT_EQ(got.find("zu groß"), std::string::npos) << got;
    EXPECT_FALSE(h.target.fb.dirty());
  }
}

TEST(Tight, ResetStaysDoneWhenTheRectangleFails) {
  DecodeHarness h(8, 8);
  Deflater used;
  const auto pixels = std::vector<std::uint8_t>(48, 0x33);
  // Stream 1 gets history, then 0xA2 resets it and fails on its type.
  h.rect(Bytes().u8(0x10).append(data_block(used, pixels)), {0, 0, 4, 4, kTight});
  EXPECT_NE(h.error(Bytes().u8(0xA2), {0, 0, 1, 1, kTight}), "");
  Deflater fresh;
  EXPECT_TRUE(h.rect(Bytes().u8(0x10).append(data_block(fresh, pixels)), {0, 0, 4, 4, kTight}));
  EXPECT_EQ(h.target.pixel(0, 0), opaque(0x333333));
}

TEST(Tight, BlockInflatingBeyondTheRectangleIsAProtocolError) {
  // 2 x 2 copy data (12 bytes) followed by 1 MB in the same block.
  std::vector<std::uint8_t> big = tpixels({A, B, C, A});
  big.resize(big.size() + (1 << 20), 0x55);
  for (std::uint32_t x : {0u, 8u}) {
    SCOPED_TRACE(x);
    DecodeHarness h(8, 8);
    Deflater z;
    EXPECT_EQ(h.error(Bytes().u8(0x00).append(data_block(z, big)), {x, 0, 2, 2, kTight}),
              "Protokollfehler: zlib: mehr Daten als das Rechteck fasst");
    EXPECT_FALSE(h.target.fb.dirty());
    EXPECT_LE(h.decoders.inflated().capacity(), 64u);
  }
}

TEST(Tight, OutsideTheFramebufferStillAdvancesTheStream) {
  DecodeHarness h(8, 8);
  Deflater z;
  const auto pixels = tpixels({A, B, C, A});
  Bytes b;
  b.u8(0x00).append(data_block(z, pixels));
  b.u8(0x00).append(data_block(z, pixels));
  h.run(b, {{8, 8, 2, 2, kTight}, {0, 0, 2, 2, kTight}});
  EXPECT_EQ(h.target.fb.dirty(), (DirtyRect{0, 0, 2, 2}));
  EXPECT_EQ(h.target.pixel(1, 1), opaque(A));
}

// A JPEG of w x h whose four quadrants are red, green, blue and white.
std::vector<std::uint8_t> quadrant_jpeg(int w, int h, bool progressive) {
  std::vector<std::uint8_t> rgb(std::size_t(w) * h * 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = &rgb[(std::size_t(y) * w + x) * 3];
      const int q = (y >= h / 2) * 2 + (x >= w / 2);
      const std::uint8_t colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
      std::copy_n(colours[q], 3, p);
    }
  }
  tjhandle tj = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  const int flags = progressive ? TJFLAG_PROGRESSIVE : 0;
  EXPECT_EQ(tjCompress2(tj, rgb.data(), w, 0, h, TJPF_RGB, &out, &size, TJSAMP_444, 95, flags), 0);
  std::vector<std::uint8_t> jpeg(out, out + size);
  tjFree(out);
  tjDestroy(tj);
  return jpeg;
}

bool near(std::uint32_t got, std::uint32_t want) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int a = (got >> shift) & 0xFF;
    const int b = (want >> shift) & 0xFF;
    if (std::abs(a - b) > 8) {
      return false;
    }
  }
  return (got >> 24) == 0xFF;
}

TEST(Tight, JpegIsPlacedAtTheTopLeftCornerAndCut) {
  struct Case {
    int image;
    bool progressive;
  };
  for (const Case c : {Case{32, false}, Case{32, true}, Case{64, false}, Case{16, false}}) {
    SCOPED_TRACE(c.image);
    DecodeHarness h(40, 40);
    auto jpeg = quadrant_jpeg(c.image, c.image, c.progressive);
    EXPECT_TRUE(h.rect(Bytes().u8(0x90).compact(jpeg.size()).append(jpeg), {4, 4, 32, 32, kTight}));
    auto at = [&](int x, int y) { return h.target.pixel(4 + x, 4 + y); };
    if (c.image == 32) {
      EXPECT_TRUE(near(at(2, 2), 0xFFFF0000u));
      EXPECT_TRUE(near(at(29, 2), 0xFF00FF00u));
      EXPECT_TRUE(near(at(2, 29), 0xFF0000FFu));
      EXPECT_TRUE(near(at(29, 29), 0xFFFFFFFFu));
    } else if (c.image == 64) {
      // Only the image's red top-left quarter is shown.
      EXPECT_TRUE(near(at(0, 0), 0xFFFF0000u));
      EXPECT_TRUE(near(at(31, 31), 0xFFFF0000u));
    } else {
      // The other three quarters of the rectangle are black.
      EXPECT_TRUE(near(at(12, 12), 0xFFFFFFFFu));
      EXPECT_EQ(at(16, 0), kBlack);
      EXPECT_EQ(at(0, 16), kBlack);
      EXPECT_EQ(at(31, 31), kBlack);
    }
    EXPECT_EQ(h.target.fb.dirty(), (DirtyRect{4, 4, 32, 32}));
  }
}

} // namespace
} // namespace tdw::vnc
