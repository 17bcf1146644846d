#include <gtest/gtest.h>

#include "ffi/buffer.h"
#include "ffi/frame_pool.h"

namespace tdw::ffi {
namespace {

// A viewer taking frame after frame gets the buffer it gave back, as long as
// a session is open; afterwards nothing is kept.
TEST(FramePool, ReusesTheBufferGivenBackWhileASessionIsOpen) {
  frame_pool::session_opened();
  TidewellCoreBuffer first = frame_pool::take(1000);
  EXPECT_EQ(first.len, 1000u);
  std::uint8_t* const kept = first.data;
  free_buffer(first);
  TidewellCoreBuffer smaller = frame_pool::take(10);
  EXPECT_EQ(smaller.data, kept);
  EXPECT_EQ(smaller.len, 10u);
  EXPECT_EQ(smaller.capacity, 1000u);
  // Two at once: the second is a buffer of its own.
  TidewellCoreBuffer second = frame_pool::take(10);
  EXPECT_NE(second.data, kept);
  free_buffer(second);
  free_buffer(smaller);
  frame_pool::session_closed();

  // Buffers that did not come from the pool are not taken back.
  TidewellCoreBuffer other = copy_to_buffer(std::string_view("x"));
  EXPECT_FALSE(frame_pool::give_back(other));
  free_buffer(other);
  // With no session open a given-back buffer is released (the sanitizer
  // build reports a leak otherwise).
  free_buffer(frame_pool::take(100));
}

} // namespace
} // namespace tdw::ffi
