/*
 * Encodes a take_frame result in a frame-pool buffer. pixels_for writes the header and returns the
 * span that the framebuffer fills. release hands that buffer over or, when no frame was written, a
 * single zero byte. reset gives an unreleased buffer back to the pool, or frees it with std::free
 * when the pool does not know it.
 */
#include "ffi/frame_result.h"

#include <cstdlib>
#include <limits>
#include <new>
#include <utility>

#include "ffi/buffer.h"
#include "ffi/frame_pool.h"
#include "error.h"
#include "vnc/screen_memory.h"

namespace tdw::ffi {
namespace {

// Writes big-endian: 0x01020304 becomes the bytes 01 02 03 04.
std::uint8_t* put_u32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
  return p + 4;
}

} // namespace

FrameResult::FrameResult(FrameResult&& other) noexcept : buffer_(std::exchange(other.buffer_, kEmptyBuffer)) {}

FrameResult::~FrameResult() { reset(); }

void FrameResult::reset() noexcept {
  if (buffer_.data != nullptr && !frame_pool::give_back(buffer_)) std::free(buffer_.data);
  buffer_ = kEmptyBuffer;
}

std::span<std::uint8_t> FrameResult::pixels_for(const vnc::FrameGeometry& frame) {
  const std::size_t pixels = std::size_t{frame.width} * frame.height * 4;
  // A frame whose length cannot cross is as good as one there is no memory for.
  const auto no_memory = [&] { return CoreError::config(vnc::no_memory_for_screen(frame.fb_width, frame.fb_height)); };
  // For example, 1920 by 1080 needs 8,294,400 bytes; any length above INT32_MAX is reported as
  // missing memory.
  if (pixels > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) throw no_memory();
  // An earlier frame's buffer goes back before the new one is taken.
  reset();
  try {
    buffer_ = frame_pool::take(kHeaderSize + pixels);
  } catch (const std::bad_alloc&) {
    throw no_memory();
  }
  std::uint8_t* p = buffer_.data;
  *p++ = 1;
  for (std::uint32_t field : {frame.x, frame.y, frame.width, frame.height, frame.fb_width, frame.fb_height})
    p = put_u32(p, field);
  p = put_u32(p, static_cast<std::uint32_t>(pixels));
  return {p, pixels};
}

TidewellCoreBuffer FrameResult::release() {
  if (buffer_.data != nullptr) return std::exchange(buffer_, kEmptyBuffer);
  static constexpr std::uint8_t kNothing[] = {0};
  return copy_to_buffer(kNothing);
}

} // namespace tdw::ffi
