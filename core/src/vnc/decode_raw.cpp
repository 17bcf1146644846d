#include "vnc/decode_raw.h"

#include <span>

#include "vnc/decoders.h"
#include "vnc/reader.h"
#include "vnc/rect_target.h"

namespace tdw::vnc {

boost::asio::awaitable<void> decode_raw(Reader& reader, Decoders& decoders, RectTarget& target,
                                        std::uint32_t x, std::uint32_t y, std::uint32_t width,
                                        std::uint32_t height) {
  const std::uint64_t bytes = std::uint64_t{width} * height * 4;
  bool inside = false;
  {
    LockedFramebuffer fb = target.lock_framebuffer();
    inside = x < fb->width() && y < fb->height();
  }
  if (!inside) {
    co_await reader.skip(bytes);
    co_return;
  }
  std::span<std::uint8_t> wire = decoders.data().get(static_cast<std::size_t>(bytes));
  co_await reader.read_into(wire);
  target.lock_framebuffer()->blit_wire(x, y, width, height, wire);
}

} // namespace tdw::vnc
