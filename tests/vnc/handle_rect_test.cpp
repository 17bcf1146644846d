#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/vnc_bytes.h"
#include "support/vnc_decode_harness.h"
#include "vnc/decode_limits.h"
#include "vnc/fb.h"

namespace tdw::vnc {
namespace {

using testing::Bytes;
using testing::DecodeHarness;
using testing::opaque;

constexpr std::uint32_t kBlack = Framebuffer::kBlack;

TEST(HandleRect, HeaderFieldsAreBigEndianWithASignedEncoding) {
  for (std::size_t chunk : {std::size_t{1}, SIZE_MAX}) {
    Reader reader(std::make_unique<testing::MemorySource>(
                      Bytes().u16(0x0102).u16(0x0304).u16(0xFFFF).u16(0x0A0B).i32(-239), chunk),
                  nullptr);
    const RectHeader r = testing::run_sync(read_rect_header(reader));
    EXPECT_EQ(r.x, 0x0102u);
    EXPECT_EQ(r.y, 0x0304u);
    EXPECT_EQ(r.width, 0xFFFFu);
    EXPECT_EQ(r.height, 0x0A0Bu);
    EXPECT_EQ(r.encoding, -239);
  }
}

TEST(HandleRect, RawPixelsBecomeOpaqueAndLandAtTheirPlace) {
  DecodeHarness h(4, 3);
  Bytes b;
  b.px4(0x112233).px4(0x445566).px4(0x778899).px4(0xAABBCC);
  // Fed one byte at a time to cross every read boundary.
  EXPECT_TRUE(h.rect(b, {1, 1, 2, 2, 0}, 1));
  EXPECT_EQ(h.area(1, 1, 2, 2), (std::vector<std::uint32_t>{opaque(0x112233), opaque(0x445566),
                                                           opaque(0x778899), opaque(0xAABBCC)}));
  EXPECT_EQ(h.target.fb.dirty(), (DirtyRect{1, 1, 2, 2}));
  EXPECT_EQ(h.target.encoding, "Raw");
}

TEST(HandleRect, RawRectangleCutShortLeavesTheFramebufferUntouched) {
  DecodeHarness h(4, 3);
  Bytes b;
  b.px4(0x112233).px4(0x445566).px4(0x778899);  // three of four pixels
  EXPECT_EQ(h.error(b, {1, 1, 2, 2, 0}), "Verbindung vom Server geschlossen");
  EXPECT_FALSE(h.target.fb.dirty());
  EXPECT_EQ(h.area(0, 0, 4, 3), std::vector<std::uint32_t>(12, Framebuffer::kBlack));
}

// Full rows over most of the screen take a path of their own (a spare
// framebuffer that replaces the current one): the rows outside the rectangle
// keep their pixels, a second such rectangle lands on what the first left,
// and one cut short changes nothing.
TEST(HandleRect, RawFullRowsKeepTheOtherRowsAndCutShortChangeNothing) {
  DecodeHarness h(2, 4);
  Bytes top;
  top.px4(0x010101).px4(0x020202);
  ASSERT_TRUE(h.rect(top, {0, 0, 2, 1, 0}));
  Bytes middle;
  middle.px4(0x111111).px4(0x121212).px4(0x131313).px4(0x141414);
  ASSERT_TRUE(h.rect(middle, {0, 1, 2, 2, 0}, 3));
  // The top row changes once more, so that the storage given back by the
  // first swap holds an old one.
  Bytes top_again;
  top_again.px4(0x030303).px4(0x040404);
  ASSERT_TRUE(h.rect(top_again, {0, 0, 2, 1, 0}));
  Bytes bottom;
  bottom.px4(0x212121).px4(0x222222).px4(0x232323).px4(0x242424).px4(0x252525).px4(0x262626);
  ASSERT_TRUE(h.rect(bottom, {0, 1, 2, 3, 0}));
  const std::vector<std::uint32_t> expected{opaque(0x030303), opaque(0x040404), opaque(0x212121), opaque(0x222222),
                                            opaque(0x232323), opaque(0x242424), opaque(0x252525), opaque(0x262626)};
  EXPECT_EQ(h.area(0, 0, 2, 4), expected);
  EXPECT_EQ(h.target.fb.dirty(), (DirtyRect{0, 0, 2, 4}));

  // On a framebuffer nothing was drawn on yet, the other rows are black.
  DecodeHarness fresh(2, 4);
  ASSERT_TRUE(fresh.rect(middle, {0, 1, 2, 2, 0}));
  EXPECT_EQ(fresh.area(0, 0, 2, 4), (std::vector<std::uint32_t>{kBlack, kBlack, opaque(0x111111), opaque(0x121212),
                                                                opaque(0x131313), opaque(0x141414), kBlack, kBlack}));

  h.target.fb.take_dirty();
  Bytes short_rows;
  short_rows.px4(0x313131).px4(0x323232).px4(0x333333);  // three of eight pixels
  EXPECT_EQ(h.error(short_rows, {0, 0, 2, 4, 0}), "Verbindung vom Server geschlossen");
  EXPECT_FALSE(h.target.fb.dirty());
  EXPECT_EQ(h.area(0, 0, 2, 4), expected);
}

TEST(HandleRect, EmptyRawRectangleReadsNothingAndChangesNothing) {
  DecodeHarness h(4, 3);
  EXPECT_TRUE(h.rect({}, {0, 0, 0, 0, 0}));
  EXPECT_FALSE(h.target.fb.dirty());
}

TEST(HandleRect, CopyRectKeepsTheEncodingName) {
  DecodeHarness h(4, 1);
  Bytes b;
  b.px4(0x010203).px4(0x040506);
  b.u16(0).u16(0); // CopyRect source (0, 0)
  h.target.encoding = "ZRLE";
  h.run(b, {{0, 0, 2, 1, 0}, {2, 0, 2, 1, 1}});
  EXPECT_EQ(h.area(0, 0, 4, 1), (std::vector<std::uint32_t>{opaque(0x010203), opaque(0x040506),
                                                           opaque(0x010203), opaque(0x040506)}));
  h.target.encoding = "ZRLE";
  h.rect(Bytes().u16(0).u16(0), {1, 0, 1, 1, 1});
  EXPECT_EQ(h.target.encoding, "ZRLE");
}

TEST(HandleRect, CursorImageWithMask) {
  DecodeHarness h;
  Bytes b;
  // 17 x 1: pixel i has red i; the mask row takes 3 bytes.
  for (std::uint32_t i = 0; i < 17; ++i) {
    b.px4((i << 16) | 0x0000FF);
  }
  b.u8s({0x80, 0x00, 0x80}); // pixels 0 and 16 visible
  EXPECT_TRUE(h.rect(b, {5, 6, 17, 1, -239}));
  ASSERT_EQ(h.target.cursors.size(), 1u);
  const CursorShape& c = h.target.cursors[0];
  EXPECT_EQ(c.width, 17u);
  EXPECT_EQ(c.height, 1u);
  EXPECT_EQ(c.hotspot_x, 5u);
  EXPECT_EQ(c.hotspot_y, 6u);
  ASSERT_EQ(c.rgba.size(), 17u * 4);
  EXPECT_EQ(std::vector<std::uint8_t>(c.rgba.begin(), c.rgba.begin() + 8),
            (std::vector<std::uint8_t>{0, 0, 0xFF, 255, 1, 0, 0xFF, 0}));
  EXPECT_EQ(c.rgba[16 * 4], 16);
  EXPECT_EQ(c.rgba[16 * 4 + 3], 255);
  EXPECT_FALSE(h.target.fb.dirty());
  EXPECT_EQ(h.target.encoding, "");

  // A 0 x 0 cursor reads nothing and gives no event.
  EXPECT_TRUE(h.rect({}, {0, 0, 0, 0, -239}));
  EXPECT_EQ(h.target.cursors.size(), 1u);
}

TEST(HandleRect, DesktopSize) {
  DecodeHarness h(4, 3);
  h.rect({}, {0, 0, 4, 3, -223});
  EXPECT_TRUE(h.target.resized.empty());
  h.rect({}, {0, 0, 0, 5, -223});
  EXPECT_TRUE(h.target.resized.empty());
  h.rect({}, {0, 0, 8, 6, -223});
  EXPECT_EQ(h.target.resized, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{8, 6}}));
}

TEST(HandleRect, ExtendedDesktopSize) {
  auto screens = [](std::vector<std::uint32_t> ids) {
    Bytes b;
    b.u8(ids.size()).u8s({0, 0, 0});
    for (auto id : ids) {
      b.u32(id).u16(0).u16(0).u16(800).u16(600).u32(0);
    }
    return b;
  };
  DecodeHarness h(4, 3);
  // Status 0 with the current size: the id is kept, nothing else changes.
  h.rect(screens({7, 9}), {0, 0, 4, 3, -308});
  EXPECT_EQ(h.target.screen_id, 7u);
  EXPECT_TRUE(h.target.resized.empty());
  // A non-zero status keeps the size but records the id.
  h.rect(screens({11}), {1, 3, 800, 600, -308});
  EXPECT_EQ(h.target.screen_id, 11u);
  EXPECT_TRUE(h.target.resized.empty());
  // No screens: the old id stays; status 0 resizes.
  h.rect(screens({}), {0, 0, 800, 600, -308});
  EXPECT_EQ(h.target.screen_id, 11u);
  EXPECT_EQ(h.target.resized, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{800, 600}}));
}

TEST(HandleRect, LastRectEndsTheList) {
  DecodeHarness h;
  EXPECT_EQ(h.run(Bytes().px4(1), {{0, 0, 1, 1, 0}, {0, 0, 0, 0, -224}}),
            (std::vector<bool>{true, false}));
}

TEST(HandleRect, Refusals) {
  struct Case {
    std::int32_t encoding;
    std::uint32_t w, h;
    std::string message;
  };
  const Case cases[] = {
      {2, 1, 1, "Protokollfehler: Server sendet nicht angefragtes Encoding 2"},
      {6, 1, 1, "Protokollfehler: Server sendet nicht angefragtes Encoding 6"},
      {-232, 1, 1, "Protokollfehler: Server sendet nicht angefragtes Encoding -232"},
      // Sizes beyond the limits end the session before any allocation.
      {0, 65535, 65535, "Protokollfehler: Rechteck zu groß (65535×65535)"},
      {16, 8193, 4096, "Protokollfehler: Rechteck zu groß (8193×4096)"},
      {-223, 65535, 1024, "Protokollfehler: Rechteck zu groß (65535×1024)"},
      {-239, 1025, 1, "Protokollfehler: Cursor zu groß (1025×1)"},
  };
  for (const Case& c : cases) {
    DecodeHarness h(4, 3);
    EXPECT_EQ(h.error({}, {0, 0, c.w, c.h, c.encoding}), c.message);
    EXPECT_FALSE(h.target.fb.dirty());
    EXPECT_TRUE(h.target.resized.empty());
  }
}

TEST(HandleRect, LargestAllowedRectangleDecodes) {
  static_assert(kMaxRectPixels == 8192u * 4096u);
  DecodeHarness h(4, 3);
  // A solid Tight rectangle of the largest size.
  EXPECT_TRUE(h.rect(Bytes().u8(0x80).tpx(0x102030), {0, 0, 8192, 4096, 7}));
  EXPECT_EQ(h.area(0, 0, 4, 3), std::vector<std::uint32_t>(12, opaque(0x102030)));
}

TEST(HandleRect, RectanglesOutsideTheFramebufferAreReadAndDropped) {
  DecodeHarness h(4, 3);
  // 4000 x 1000 Raw pixels at x = 4: 16 MB skipped in chunks, no blit.
  std::vector<std::uint8_t> raw(4000u * 1000u * 4u, 0x11);
  EXPECT_TRUE(h.rect(raw, {4, 0, 4000, 1000, 0}));
  EXPECT_FALSE(h.target.fb.dirty());
  EXPECT_EQ(h.decoders.pixels().capacity(), 0u);
  EXPECT_EQ(h.target.encoding, "Raw");
}

} // namespace
} // namespace tdw::vnc
