#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "support/vnc_bytes.h"
#include "support/vnc_decode_harness.h"
#include "vnc/fb.h"

namespace tdw::vnc {
namespace {

using testing::Bytes;
using testing::DecodeHarness;
using testing::opaque;

constexpr std::uint32_t kBlack = Framebuffer::kBlack;
constexpr std::int32_t kHextile = 5;

constexpr std::uint8_t kRaw = 1;
constexpr std::uint8_t kBg = 2;
constexpr std::uint8_t kFg = 4;
constexpr std::uint8_t kSubrects = 8;
constexpr std::uint8_t kColoured = 16;

TEST(Hextile, BackgroundCarriesOverAndStartsBlack) {
  DecodeHarness h(48, 1);
  h.target.fb.blit(0, 0, 1, 1, std::vector<std::uint32_t>{opaque(0x777777)});
  Bytes b;
  b.u8(0);                     // tile 0: no background yet: black
  b.u8(kBg).px4(0x00FF00);     // tile 1: green
  b.u8(0);                     // tile 2: green again
  EXPECT_TRUE(h.rect(b, {0, 0, 48, 1, kHextile}));
  EXPECT_EQ(h.target.pixel(0, 0), kBlack);
  EXPECT_EQ(h.target.pixel(16, 0), opaque(0x00FF00));
  EXPECT_EQ(h.target.pixel(47, 0), opaque(0x00FF00));
  EXPECT_EQ(h.target.encoding, "Hextile");

  // A new rectangle starts black again.
  EXPECT_TRUE(h.rect(Bytes().u8(0), {0, 0, 1, 1, kHextile}));
  EXPECT_EQ(h.target.pixel(0, 0), kBlack);
}

TEST(Hextile, ForegroundCarriesOverToPlainSubrects) {
  DecodeHarness h(32, 2);
  Bytes b;
  // Tile 0: white background, red foreground, one subrect at (1,0) 2x1.
  b.u8(kBg | kFg | kSubrects).px4(0xFFFFFF).px4(0xFF0000).u8(1).u8s({0x10, 0x10});
  // Tile 1: only subrects: background and foreground of tile 0.
  b.u8(kSubrects).u8(1).u8s({0x01, 0x00});
  EXPECT_TRUE(h.rect(b, {0, 0, 32, 2, kHextile}));
  const auto w = opaque(0xFFFFFF);
  const auto r = opaque(0xFF0000);
  EXPECT_EQ(h.area(0, 0, 4, 2), (std::vector<std::uint32_t>{w, r, r, w, w, w, w, w}));
  EXPECT_EQ(h.area(16, 0, 2, 2), (std::vector<std::uint32_t>{w, w, r, w}));
}

TEST(Hextile, ColouredSubrectsAreCutAtTheTileEdge) {
  // A 20 x 18 rectangle: tiles of 16 x 16, 4 x 16, 16 x 2 and 4 x 2.
  DecodeHarness h(20, 18);
  Bytes b;
  b.u8(kBg).px4(0x000010);
  // Tile (16, 0), 4 wide: a 16 x 16 subrect from (2, 14) covers 2 x 2.
  b.u8(kBg | kSubrects | kColoured).px4(0x000020).u8(1).px4(0x00AA00).u8s({0x2E, 0xFF});
  b.u8(kBg).px4(0x000030);
  b.u8(kBg).px4(0x000040);
  EXPECT_TRUE(h.rect(b, {0, 0, 20, 18, kHextile}));
  EXPECT_EQ(h.target.pixel(15, 15), opaque(0x000010));
  EXPECT_EQ(h.target.pixel(17, 13), opaque(0x000020));
  EXPECT_EQ(h.area(18, 14, 2, 2), std::vector<std::uint32_t>(4, opaque(0x00AA00)));
  EXPECT_EQ(h.target.pixel(17, 15), opaque(0x000020));
  EXPECT_EQ(h.target.pixel(0, 17), opaque(0x000030));
  EXPECT_EQ(h.target.pixel(19, 17), opaque(0x000040));
}

TEST(Hextile, RawTileIgnoresTheOtherFlags) {
  DecodeHarness h(2, 2);
  Bytes b;
  b.u8(kRaw | kBg).px4(0x010101).px4(0x020202).px4(0x030303).px4(0x040404);
  // The next tile of a new rectangle: the raw tile's "background" was never read.
  EXPECT_TRUE(h.rect(b, {0, 0, 2, 2, kHextile}));
  EXPECT_EQ(h.area(0, 0, 2, 2), (std::vector<std::uint32_t>{opaque(0x010101), opaque(0x020202),
                                                           opaque(0x030303), opaque(0x040404)}));
}

TEST(Hextile, RawTileDoesNotChangeTheCarriedBackground) {
  DecodeHarness h(48, 1);
  Bytes b;
  b.u8(kBg).px4(0x0000FF);
  b.u8(kRaw);
  for (int i = 0; i < 16; ++i) {
    b.px4(0xFF0000);
  }
  b.u8(0);
  EXPECT_TRUE(h.rect(b, {0, 0, 48, 1, kHextile}));
  EXPECT_EQ(h.target.pixel(32, 0), opaque(0x0000FF));
}

TEST(Hextile, ManySubrectsSplitAcrossReads) {
  // 255 coloured subrects make the largest tile (1,540 bytes); the source
  // hands out 7 bytes at a time.
  DecodeHarness h(16, 16);
  Bytes b;
  b.u8(kBg | kFg | kSubrects | kColoured).px4(0).px4(0).u8(255);
  for (int i = 0; i < 255; ++i) {
    b.px4(static_cast<std::uint32_t>(i)).u8(i).u8(0x00);
  }
  EXPECT_EQ(b.size(), 1540u);
  EXPECT_TRUE(h.rect(b, {0, 0, 16, 16, kHextile}, 7));
  // Subrect i sits at x = i >> 4, y = i & 15; (15, 15) keeps the background.
  EXPECT_EQ(h.target.pixel(3, 2), opaque(0x32));
  EXPECT_EQ(h.target.pixel(15, 14), opaque(0xFE));
  EXPECT_EQ(h.target.pixel(15, 15), opaque(0));
}

TEST(Hextile, TruncatedTileIsAnIoError) {
  DecodeHarness h(16, 16);
  EXPECT_EQ(h.error(Bytes().u8(kBg).u8s({1, 2}), {0, 0, 16, 16, kHextile}),
            "Verbindung vom Server geschlossen");
  EXPECT_FALSE(h.target.fb.dirty());
}

TEST(Hextile, OutsideTheFramebufferIsParsedAndDropped) {
  DecodeHarness h(4, 4);
  Bytes b;
  b.u8(kBg | kSubrects).px4(0x123456).u8(2).u8s({0, 0, 0x11, 0x11});
  b.u8(kRaw).fill(16 * 16 * 4, 0x99);
  EXPECT_TRUE(h.rect(b, {4, 0, 32, 16, kHextile}));
  EXPECT_FALSE(h.target.fb.dirty());
}

} // namespace
} // namespace tdw::vnc
