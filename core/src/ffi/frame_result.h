#pragma once

// take_frame's result as it crosses the interface: the byte 00 when nothing
// changed, else 01 and the FrameUpdate in the record encoding, whose pixels
// the framebuffer copies straight into the buffer. The buffer comes from the
// frame pool at its final size and is handed over without a further copy.

#include <cstdint>
#include <span>

#include "tidewell_core.h"
#include "vnc/frame_sink.h"

namespace tdw::ffi {

class FrameResult final : public vnc::FrameSink {
 public:
  // The tag, six unsigned 32-bit fields and the pixels' length.
  static constexpr std::size_t kHeaderSize = 1 + 6 * 4 + 4;

  FrameResult() = default;
  FrameResult(FrameResult&& other) noexcept;
  FrameResult& operator=(FrameResult&&) = delete;
  FrameResult(const FrameResult&) = delete;
  FrameResult& operator=(const FrameResult&) = delete;
  ~FrameResult() override;

  // Without memory for the frame: the CoreError (Config) whose text names
  // the remote screen's size, as the session's end for lack of memory does.
  std::span<std::uint8_t> pixels_for(const vnc::FrameGeometry& frame) override;

  // The encoded result; this object is empty afterwards.
  TidewellCoreBuffer release();

 private:
  void reset() noexcept;

  TidewellCoreBuffer buffer_{0, 0, nullptr};
};

// The exports lower take_frame's result by handing the buffer over.
template <class T>
TidewellCoreBuffer lower(FrameResult&& frame) {
  return frame.release();
}

} // namespace tdw::ffi
