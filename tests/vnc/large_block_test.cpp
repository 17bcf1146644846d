#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "vnc/large_block.h"

namespace tdw::vnc {
namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

// Blocks below a megabyte come from malloc at their size; larger ones are
// whole huge pages, and one given back is handed out again for a request it
// fits, with the capacity it really has.
TEST(LargeBlock, SizesAndReuse) {
  {
    LargeBlock small(1000);
    EXPECT_EQ(small.capacity(), 1000u);
    std::memset(small.data(), 1, small.capacity());
  }
  void* first = nullptr;
  {
    LargeBlock frame(40 * kMiB + 1);
    EXPECT_EQ(frame.capacity(), 42 * kMiB);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(frame.data()) % (2 * kMiB), 0u);
    std::memset(frame.data(), 0xAB, frame.capacity());
    first = frame.data();
  }
  LargeBlock again(41 * kMiB);
  EXPECT_EQ(again.data(), first);
  EXPECT_EQ(again.capacity(), 42 * kMiB);
  // The reused pages may or may not have kept their bytes; they are writable.
  std::memset(again.data(), 0, again.capacity());

  // Moving hands the block over once.
  LargeBlock moved(std::move(again));
  EXPECT_EQ(again.data(), nullptr);
  EXPECT_EQ(again.capacity(), 0u);
  EXPECT_EQ(moved.data(), first);
}

// More blocks come back than are kept: the rest are unmapped, and every
// block handed out afterwards is still usable (the sanitizer build reports
// a block released twice or with a wrong size).
TEST(LargeBlock, MoreReleasedThanKept) {
  std::vector<LargeBlock> blocks;
  for (int i = 0; i < 8; ++i) {
    blocks.emplace_back((2 + i) * kMiB);
    std::memset(blocks.back().data(), i, blocks.back().capacity());
  }
  blocks.clear();
  for (int i = 0; i < 8; ++i) {
    blocks.emplace_back((9 - i) * kMiB);
    EXPECT_GE(blocks.back().capacity(), std::size_t(9 - i) * kMiB);
    std::memset(blocks.back().data(), i, blocks.back().capacity());
  }
}

} // namespace
} // namespace tdw::vnc
