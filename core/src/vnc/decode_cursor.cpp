/*
 * Decodes the cursor pseudo-encoding's payload into a CursorShape. One read fills the decoders'
 * reused data buffer with all pixel and mask bytes; each pixel is then turned into RGBA, with its
 * alpha taken from the mask.
 */
#include "vnc/decode_cursor.h"

#include <string>

#include "vnc/decode_limits.h"
#include "vnc/decoders.h"
#include "vnc/error.h"
#include "vnc/reader.h"

namespace tdw::vnc {

boost::asio::awaitable<CursorShape> decode_cursor(Reader& reader, Decoders& decoders,
                                                  std::uint32_t hotspot_x, std::uint32_t hotspot_y,
                                                  std::uint32_t width, std::uint32_t height) {
  CursorShape shape{width, height, hotspot_x, hotspot_y, {}};
  if (width == 0 || height == 0) {
    co_return shape;
  }
  if (width > kMaxCursorSide || height > kMaxCursorSide) {
    throw VncError::protocol("Cursor zu groß (" + std::to_string(width) + "×" +
                             std::to_string(height) + ")");
  }
  // Each mask row rounds up to whole bytes, so a 10×2 cursor reads 80 pixel bytes plus 4 mask
  // bytes.
  const std::size_t pixels = std::size_t{width} * height;
  const std::size_t mask_row = (std::size_t{width} + 7) / 8;
  std::span<std::uint8_t> data = decoders.data().get(pixels * 4 + mask_row * height);
  co_await reader.read_into(data);
  const std::uint8_t* px = data.data();
  const std::uint8_t* mask = data.data() + pixels * 4;
  shape.rgba.resize(pixels * 4);
  std::uint8_t* dst = shape.rgba.data();
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* bits = mask + y * mask_row;
    for (std::uint32_t x = 0; x < width; ++x, px += 4, dst += 4) {
      // Wire order is blue, green, red; RGBA needs red first. For x=9 the mask bit is bit 6 of
      // byte 1.
      dst[0] = px[2];
      dst[1] = px[1];
      dst[2] = px[0];
      dst[3] = ((bits[x / 8] >> (7 - x % 8)) & 1u) ? 255 : 0;
    }
  }
  co_return shape;
}

} // namespace tdw::vnc
