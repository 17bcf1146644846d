#include "ffi/frame_result.h"

#include <cstdlib>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

#include "ffi/buffer.h"
#include "ffi/frame_pool.h"

namespace tdw::ffi {
namespace {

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
  if (pixels > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    throw std::length_error("frame of " + std::to_string(pixels) + " bytes does not fit into a signed 32-bit length");
  reset();
  buffer_ = frame_pool::take(kHeaderSize + pixels);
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
