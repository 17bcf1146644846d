/*
 * Rejects a rectangle whose announced pixel count exceeds kMaxRectPixels, multiplying in 64 bits
 * so large sides cannot wrap.
 */
#include "vnc/decode_limits.h"

#include <string>

#include "vnc/error.h"

namespace tdw::vnc {

void check_rect_size(std::uint32_t width, std::uint32_t height) {
  if (std::uint64_t{width} * height > kMaxRectPixels) {
    throw VncError::protocol("Rechteck zu groß (" + std::to_string(width) + "×" +
                             std::to_string(height) + ")");
  }
}

} // namespace tdw::vnc
