#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>

#include "vnc/session_types.h"

namespace tdw::vnc {

// Where a collected change goes: its rectangle inside a framebuffer of
// fb_width x fb_height pixels.
struct FrameGeometry {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t fb_width = 0;
  std::uint32_t fb_height = 0;
};

// The receiver of a collected change. The framebuffer asks once per change
// for room for its pixels (width * height * 4 bytes, rows top to bottom, each
// pixel blue, green, red, alpha) and copies them straight in, under its lock.
class FrameSink {
public:
  virtual ~FrameSink() = default;
  virtual std::span<std::uint8_t> pixels_for(const FrameGeometry& frame) = 0;
};

// Collects a change as a FrameUpdate record.
class FrameUpdateSink final : public FrameSink {
public:
  std::span<std::uint8_t> pixels_for(const FrameGeometry& frame) override {
    update = FrameUpdate{frame.x, frame.y, frame.width, frame.height, frame.fb_width, frame.fb_height, {}};
    update.pixels.resize(std::size_t{frame.width} * frame.height * 4);
    return update.pixels;
  }

  FrameUpdate update;
};

// Hands a whole FrameUpdate record to a sink.
inline void put_frame(FrameSink& sink, const FrameUpdate& frame) {
  std::span<std::uint8_t> room =
      sink.pixels_for({frame.x, frame.y, frame.width, frame.height, frame.fb_width, frame.fb_height});
  if (!room.empty()) std::memcpy(room.data(), frame.pixels.data(), std::min(room.size(), frame.pixels.size()));
}

} // namespace tdw::vnc
