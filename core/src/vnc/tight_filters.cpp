/*
 * Turns the bytes of the three Tight filters into 0xFF-alpha RGB pixels written straight into the
 * caller's rows of `stride` pixels. Copy and gradient take three bytes per pixel in row order, and
 * palette takes one byte or one bit per pixel. The gradient filter reads its upper neighbours back
 * out of the destination, so each row must be written before the next one.
 */
#include "vnc/tight_filters.h"

#include <algorithm>

#include "vnc/decode_pixel.h"
#include "vnc/fb.h"

namespace tdw::vnc {

void tight_gradient(std::span<const std::uint8_t> diffs, std::uint32_t width, std::uint32_t height,
                    std::uint32_t* origin, std::size_t stride) {
  const std::uint8_t* d = diffs.data();
  // The row above is read back from the pixels already decoded.
  for (std::uint32_t y = 0; y < height; ++y) {
    std::uint32_t* row = origin + y * stride;
    // The first row gets a null `up` rather than a pointer above `origin`, so nothing outside the
    // rectangle is read.
    const std::uint32_t* up = y > 0 ? row - stride : nullptr;
    int left[3] = {0, 0, 0};
    int up_left[3] = {0, 0, 0};
    for (std::uint32_t x = 0; x < width; ++x, d += 3) {
      int above[3] = {0, 0, 0};
      if (up) {
        above[0] = (up[x] >> 16) & 0xFF;
        above[1] = (up[x] >> 8) & 0xFF;
        above[2] = up[x] & 0xFF;
      }
      int value[3];
      for (int c = 0; c < 3; ++c) {
        // Example: left 200, above 100, up-left 10 gives 290, which is clamped to 255. A
        // difference byte of 10 then gives 265 & 0xFF = 9.
        const int prediction = std::clamp(left[c] + above[c] - up_left[c], 0, 255);
        value[c] = (d[c] + prediction) & 0xFF;
        left[c] = value[c];
        // The next column's up-left is this column's above.
        up_left[c] = above[c];
      }
      row[x] = 0xFF000000u | (std::uint32_t(value[0]) << 16) | (std::uint32_t(value[1]) << 8) |
               std::uint32_t(value[2]);
    }
  }
}

void tight_copy(std::span<const std::uint8_t> data, std::uint32_t width, std::uint32_t height,
                std::uint32_t* origin, std::size_t stride) {
  const std::uint8_t* p = data.data();
  for (std::uint32_t y = 0; y < height; ++y) {
    std::uint32_t* row = origin + y * stride;
    for (std::uint32_t x = 0; x < width; ++x, p += 3) {
      row[x] = tpx(p);
    }
  }
}

void tight_palette(std::span<const std::uint8_t> indices, std::span<const std::uint32_t> palette,
                   std::uint32_t width, std::uint32_t height, std::uint32_t* origin, std::size_t stride) {
  const std::size_t n = palette.size();
  if (n == 2) {
    // Example: width 10 gives 2 bytes per row with 6 bits left unused, and pixel 9 is bit 6 of
    // byte 1.
    const std::size_t row_bytes = (std::size_t{width} + 7) / 8;
    for (std::uint32_t y = 0; y < height; ++y) {
      const std::uint8_t* bits = indices.data() + y * row_bytes;
      std::uint32_t* row = origin + y * stride;
      for (std::uint32_t x = 0; x < width; ++x) {
        row[x] = palette[(bits[x / 8] >> (7 - x % 8)) & 1u];
      }
    }
    return;
  }
  const std::uint8_t* index = indices.data();
  for (std::uint32_t y = 0; y < height; ++y) {
    std::uint32_t* row = origin + y * stride;
    for (std::uint32_t x = 0; x < width; ++x, ++index) {
      row[x] = *index < n ? palette[*index] : Framebuffer::kBlack;
    }
  }
}

} // namespace tdw::vnc
