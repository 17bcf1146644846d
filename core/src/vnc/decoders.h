#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "vnc/decode_buffer.h"
#include "vnc/inflate_stream.h"

namespace tdw::vnc {

class JpegDecoder;

// The per-connection decoder state: the ZRLE zlib stream, the four Tight
// streams, the JPEG decoder and the buffers that rectangles reuse. Made after
// the handshake and dropped with the connection; used by the session task
// alone.
class Decoders {
public:
  Decoders();
  ~Decoders();
  Decoders(const Decoders&) = delete;
  Decoders& operator=(const Decoders&) = delete;

  ZlibStream& zrle_stream() noexcept { return zrle_; }
  ZlibStream& tight_stream(unsigned id) noexcept { return tight_[id & 3u]; }
  JpegDecoder& jpeg() noexcept { return *jpeg_; }

  // Reused buffers: the decoded pixels of the current rectangle, inflated
  // bytes, raw data bytes, and a sink for dropped output.
  ScratchBuffer<std::uint32_t>& pixels() noexcept { return pixels_; }
  ScratchBuffer<std::uint8_t>& inflated() noexcept { return inflated_; }
  ScratchBuffer<std::uint8_t>& data() noexcept { return data_; }
  ScratchBuffer<std::uint32_t>& image() noexcept { return image_; }
  // A whole framebuffer's room, for rectangles that cover most of it; it
  // trades places with the framebuffer's own storage.
  ScratchBuffer<std::uint32_t>& spare_frame() noexcept { return spare_frame_; }
  std::span<std::uint8_t> discard() noexcept { return discard_; }
  // The palette of the current Tight rectangle.
  std::array<std::uint32_t, 256>& tight_palette() noexcept { return tight_palette_; }

private:
  ZlibStream zrle_;
  std::array<ZlibStream, 4> tight_;
  std::unique_ptr<JpegDecoder> jpeg_;
  ScratchBuffer<std::uint32_t> pixels_;
  ScratchBuffer<std::uint8_t> inflated_;
  ScratchBuffer<std::uint8_t> data_;
  ScratchBuffer<std::uint32_t> image_;
  ScratchBuffer<std::uint32_t> spare_frame_;
  std::array<std::uint8_t, 4096> discard_{};
  std::array<std::uint32_t, 256> tight_palette_{};
};

} // namespace tdw::vnc
