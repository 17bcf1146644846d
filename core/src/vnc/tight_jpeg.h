#pragma once

#include <cstdint>
#include <span>

#include "vnc/decode_buffer.h"

namespace tdw::vnc {

// The JPEG decoder of Tight rectangles (TurboJPEG), kept for the connection.
// The library is opened, and the decoder made, by the first image.
class JpegDecoder {
public:
  // Images are accepted up to this width and height.
  static constexpr int kMaxSide = 16384;

  JpegDecoder();
  ~JpegDecoder();
  JpegDecoder(const JpegDecoder&) = delete;
  JpegDecoder& operator=(const JpegDecoder&) = delete;

  // Decodes a baseline or progressive JPEG into `out` (width * height
  // pixels) with the image's top-left corner at the buffer's: a smaller
  // image leaves the rest black, a larger one is cut off. `image` holds the
  // whole image when it does not fit into `out`. Throws Protocol
  // "JPEG: <text>", also when TurboJPEG cannot be loaded.
  void decode(std::span<const std::uint8_t> jpeg, std::uint32_t width, std::uint32_t height,
              std::span<std::uint32_t> out, ScratchBuffer<std::uint32_t>& image);

private:
  void* handle_;
};

} // namespace tdw::vnc
