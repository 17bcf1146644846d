/*
 * Exercises Framebuffer as a store of 32-bit pixels that gathers every change into one dirty
 * rectangle. blit, blit_wire, at, copy_rect and resize mark areas, and take_dirty hands out the
 * dirty area once, as blue, green, red, alpha bytes, then clears it. The tests cover clipping at
 * the edges, overlapping copies and black after resizes. They also check that a failed allocation
 * or a failing sink leaves the size, the pixels and the dirty area for the next take.
 */
#include <cstdint>
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

#include "vnc/fb.h"
#include "vnc/frame_sink.h"
#include "vnc/large_block.h"

namespace tdw::vnc {
namespace {

// Pixels 0, 1, 2, … as 0xFF0000nn, so each one's origin can be told apart.
std::vector<std::uint32_t> numbered(std::size_t n, std::uint32_t base = 0xFF000000u) {
  std::vector<std::uint32_t> v(n);
  // iota counts up from base, so numbered(4, 0xFF123456u) gives 0xFF123456 through 0xFF123459.
  std::iota(v.begin(), v.end(), base);
  return v;
}

TEST(Framebuffer, StartsAsOneBlackDirtyPixel) {
  Framebuffer fb;
  auto frame = fb.take_dirty();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->rect, (DirtyRect{0, 0, 1, 1}));
  EXPECT_EQ(frame->pixels, (std::vector<std::uint8_t>{0, 0, 0, 0xFF}));
}

TEST(Framebuffer, ResizeClearsToBlackAndIsTakenOnce) {
  Framebuffer fb(2, 2);
  // Taking the first frame clears the initial dirty pixel, so the frame below comes only from the
  // resize.
  fb.take_dirty();
  fb.blit(0, 0, 2, 2, numbered(4, 0xFF123456u));
  fb.resize(4, 3);
  auto frame = fb.take_dirty();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->rect, (DirtyRect{0, 0, 4, 3}));
  ASSERT_EQ(frame->pixels.size(), 48u);
  for (std::size_t i = 0; i < 48; i += 4) {
    EXPECT_EQ(frame->pixels[i], 0);
    EXPECT_EQ(frame->pixels[i + 3], 0xFF);
  }
  EXPECT_FALSE(fb.take_dirty());
  // A zero width leaves no pixels and nothing to take.
  fb.resize(0, 5);
  EXPECT_EQ(fb.pixels().size(), 0u);
  EXPECT_FALSE(fb.take_dirty());
}

// A resize that keeps the storage still shows black wherever the first
// drawing after it does not reach, for each way of drawing.
TEST(Framebuffer, FirstDrawingAfterAResizeLeavesTheRestBlack) {
  const std::vector<std::uint32_t> expected{0xFF00FF00u, Framebuffer::kBlack, Framebuffer::kBlack, Framebuffer::kBlack};
  for (int way = 0; way < 3; ++way) {
    Framebuffer fb(3, 3);
    fb.blit(0, 0, 3, 3, numbered(9, 0xFF123456u));
    fb.resize(2, 2);
    // Each way writes one pixel of the 2×2 framebuffer; the other three must be black, not what
    // the 3×3 content left in the storage.
    if (way == 0) fb.blit(0, 0, 1, 1, std::vector<std::uint32_t>{0xFF00FF00u});
    if (way == 1) fb.blit_wire(0, 0, 1, 1, std::vector<std::uint8_t>{0x00, 0xFF, 0x00, 0x00});
    if (way == 2) *fb.at(0, 0) = 0xFF00FF00u;
    EXPECT_EQ(std::vector<std::uint32_t>(fb.pixels().begin(), fb.pixels().end()), expected) << "way " << way;
  }
}

TEST(Framebuffer, BlitClipsAndKeepsTheSourceRowLength) {
  Framebuffer fb(4, 3);
  fb.take_dirty();
  const auto src = numbered(10);
  // Five columns from x 2 clip to two, but the second row still starts at src[5], five entries on.
  fb.blit(2, 1, 5, 2, src);
  EXPECT_EQ(fb.dirty(), (DirtyRect{2, 1, 2, 2}));
  const std::vector<std::uint32_t> expected = {
      Framebuffer::kBlack, Framebuffer::kBlack, Framebuffer::kBlack, Framebuffer::kBlack,
      Framebuffer::kBlack, Framebuffer::kBlack, src[0],              src[1],
      Framebuffer::kBlack, Framebuffer::kBlack, src[5],              src[6],
  };
  EXPECT_EQ(std::vector<std::uint32_t>(fb.pixels().begin(), fb.pixels().end()), expected);
}

TEST(Framebuffer, BlitsThatChangeNothing) {
  struct Case {
    std::uint32_t x, y, w, h;
    std::size_t src;
  };
  // Each case is dropped whole: the last one needs four source pixels and gets three, so not even
  // the first is drawn.
  const Case cases[] = {
      {4, 0, 1, 1, 1}, // right of the framebuffer
      {0, 3, 1, 1, 1}, // below it
      {0, 0, 0, 2, 0}, // empty
      {0, 0, 2, 2, 3}, // source shorter than the area
  };
  for (const Case& c : cases) {
    Framebuffer fb(4, 3);
    fb.take_dirty();
    fb.blit(c.x, c.y, c.w, c.h, numbered(c.src));
    EXPECT_FALSE(fb.dirty());
    for (std::uint32_t px : fb.pixels()) {
      EXPECT_EQ(px, Framebuffer::kBlack);
    }
  }
}

TEST(Framebuffer, DirtyRectanglesMergeIntoTheirBoundingBox) {
  Framebuffer fb(4, 3);
  fb.take_dirty();
  fb.blit(0, 0, 1, 1, numbered(1));
  // Pixels at opposite corners make the bounding box the whole 4×3.
  fb.blit(3, 2, 1, 1, numbered(1));
  EXPECT_EQ(fb.dirty(), (DirtyRect{0, 0, 4, 3}));
  fb.take_dirty();
  fb.blit(1, 1, 1, 1, numbered(1));
  fb.blit(2, 0, 1, 2, numbered(2));
  EXPECT_EQ(fb.dirty(), (DirtyRect{1, 0, 2, 2}));
  auto frame = fb.take_dirty();
  ASSERT_TRUE(frame);
  // Rows 0 and 1, columns 1 and 2, as blue, green, red, alpha bytes.
  EXPECT_EQ(frame->pixels,
            (std::vector<std::uint8_t>{0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 1, 0, 0, 0xFF}));
}

TEST(Framebuffer, CopyRectMovesOverlappingRowsInTheRightOrder) {
  Framebuffer fb(4, 3);
  const auto src = numbered(12);
  fb.blit(0, 0, 4, 3, src);
  fb.take_dirty();
  // Copying rows 0 and 1 down to rows 1 and 2 has to start with the bottom row; starting at the
  // top would copy row 0 into both.
  fb.copy_rect(0, 0, 0, 1, 4, 2);
  EXPECT_EQ(fb.dirty(), (DirtyRect{0, 1, 4, 2}));
  std::vector<std::uint32_t> expected = src;
  std::copy(src.begin(), src.begin() + 8, expected.begin() + 4);
  EXPECT_EQ(std::vector<std::uint32_t>(fb.pixels().begin(), fb.pixels().end()), expected);

  // Upwards and to the left, overlapping.
  fb.blit(0, 0, 4, 3, src);
  // Source (1, 1) moves up and left to (0, 0), which needs the top row first; column 3 and row 2
  // keep their pixels.
  fb.copy_rect(1, 1, 0, 0, 3, 2);
  expected = {src[5], src[6], src[7], src[3], src[9], src[10], src[11], src[7],
              src[8], src[9], src[10], src[11]};
  EXPECT_EQ(std::vector<std::uint32_t>(fb.pixels().begin(), fb.pixels().end()), expected);
}

TEST(Framebuffer, CopyRectClipsToBothCornersAndIgnoresOutsideCorners) {
  Framebuffer fb(4, 3);
  fb.blit(0, 0, 4, 3, numbered(12));
  fb.take_dirty();
  // A destination past the right edge, a source below the bottom and a zero width each change
  // nothing.
  fb.copy_rect(0, 0, 4, 0, 1, 1);
  fb.copy_rect(0, 3, 0, 0, 1, 1);
  fb.copy_rect(0, 0, 0, 0, 0, 1);
  EXPECT_FALSE(fb.dirty());
  // The destination corner (3, 2) clips 10×10 to one pixel, which gets source pixel 0.
  fb.copy_rect(0, 0, 3, 2, 10, 10);
  EXPECT_EQ(fb.dirty(), (DirtyRect{3, 2, 1, 1}));
  EXPECT_EQ(fb.pixels()[11], 0xFF000000u);
}

TEST(Framebuffer, TakeDirtyAfterShrinkingStaysInside) {
  Framebuffer fb(8, 8);
  fb.blit(0, 0, 8, 8, numbered(64));
  fb.resize(2, 2);
  auto frame = fb.take_dirty();
  ASSERT_TRUE(frame);
  // The 8×8 blit's dirty area is cut down to the new 2×2 size, 16 bytes.
  EXPECT_EQ(frame->rect, (DirtyRect{0, 0, 2, 2}));
  EXPECT_EQ(frame->pixels.size(), 16u);
}

// Without memory neither a resize nor a taken frame loses anything: the
// framebuffer keeps its size, pixels and change for the next take.
TEST(Framebuffer, RunningShortOfMemoryLosesNothing) {
  struct NoRoom final : FrameSink {
    std::span<std::uint8_t> pixels_for(const FrameGeometry&) override { throw std::bad_alloc(); }
  };
  Framebuffer fb(4, 4);
  fb.take_dirty();
  fb.blit(1, 1, 2, 2, numbered(4, 0xFF000010u));
  large_block::fail_from_for_test(1);
  // With large_block set to fail, resize throws and the framebuffer keeps its width of 4.
  EXPECT_THROW(fb.resize(8, 8), std::bad_alloc);
  large_block::fail_from_for_test(0);
  EXPECT_EQ(fb.width(), 4u);
  NoRoom no_room;
  // A sink that throws must leave the dirty area in place, so the next take still gets {1, 1, 2,
  // 2}, with 0x10 as its first blue byte and the fourth pixel's 0x13 at byte 12.
  EXPECT_THROW(fb.take_dirty(no_room), std::bad_alloc);
  auto frame = fb.take_dirty();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->rect, (DirtyRect{1, 1, 2, 2}));
  EXPECT_EQ(frame->pixels[0], 0x10);
  EXPECT_EQ(frame->pixels[12], 0x13);
}

} // namespace
} // namespace tdw::vnc
