#include "vnc/handle_rect.h"

#include <new>
#include <span>
#include <string>
#include <string_view>

#include "vnc/decode_cursor.h"
#include "vnc/decode_limits.h"
#include "vnc/decode_raw.h"
#include "vnc/decoders.h"
#include "vnc/error.h"
#include "vnc/hextile.h"
#include "vnc/reader.h"
#include "vnc/rect_target.h"
#include "vnc/tight.h"
#include "vnc/zrle.h"

namespace tdw::vnc {

namespace {

constexpr std::int32_t kRaw = 0;
constexpr std::int32_t kCopyRect = 1;
constexpr std::int32_t kHextile = 5;
constexpr std::int32_t kTight = 7;
constexpr std::int32_t kZrle = 16;
constexpr std::int32_t kCursor = -239;
constexpr std::int32_t kDesktopSize = -223;
constexpr std::int32_t kExtendedDesktopSize = -308;
constexpr std::int32_t kLastRect = -224;

std::string_view encoding_name(std::int32_t encoding) {
  switch (encoding) {
  case kRaw:
    return "Raw";
  case kHextile:
    return "Hextile";
  case kTight:
    return "Tight";
  default:
    return "ZRLE";
  }
}

// Decodes a Raw, Hextile, Tight or ZRLE rectangle and blits it. A rectangle
// that starts outside the framebuffer is read and dropped without a pixel
// buffer.
boost::asio::awaitable<void> decode_pixels(Reader& reader, RectTarget& target,
                                           Decoders& decoders, const RectHeader& rect) {
  check_rect_size(rect.width, rect.height);
  bool inside = false;
  {
    LockedFramebuffer fb = target.lock_framebuffer();
    inside = rect.x < fb->width() && rect.y < fb->height();
  }
  const std::size_t count = std::size_t{rect.width} * rect.height;
  std::span<std::uint32_t> out;
  if (inside) {
    out = decoders.pixels().get(count);
  }
  switch (rect.encoding) {
  case kRaw:
    co_await decode_raw(reader, rect.width, rect.height, out);
    break;
  case kHextile:
    co_await decode_hextile(reader, rect.width, rect.height, out);
    break;
  case kTight:
    co_await decode_tight(reader, decoders, rect.width, rect.height, out);
    break;
  default:
    co_await decode_zrle(reader, decoders, rect.width, rect.height, out);
    break;
  }
  target.set_encoding_name(encoding_name(rect.encoding));
  if (!out.empty()) {
    target.lock_framebuffer()->blit(rect.x, rect.y, rect.width, rect.height, out);
  }
}

boost::asio::awaitable<void> extended_desktop_size(Reader& reader, RectTarget& target,
                                                   const RectHeader& rect) {
  const std::uint8_t screens = co_await reader.u8();
  co_await reader.skip(3);
  std::uint32_t first_id = 0;
  for (unsigned i = 0; i < screens; ++i) {
    const std::uint32_t id = co_await reader.u32();
    if (i == 0) {
      first_id = id;
    }
    co_await reader.skip(12);
  }
  if (screens > 0) {
    target.set_screen_id(first_id);
  }
  // The y field carries the status of a requested change; only a success
  // changes the size.
  if (rect.y == 0) {
    check_rect_size(rect.width, rect.height);
    target.resize(rect.width, rect.height);
  }
}

boost::asio::awaitable<bool> dispatch(Reader& reader, RectTarget& target, Decoders& decoders,
                                      const RectHeader& rect) {
  switch (rect.encoding) {
  case kRaw:
  case kHextile:
  case kTight:
  case kZrle:
    co_await decode_pixels(reader, target, decoders, rect);
    co_return true;
  case kCopyRect: {
    const std::uint16_t src_x = co_await reader.u16();
    const std::uint16_t src_y = co_await reader.u16();
    target.lock_framebuffer()->copy_rect(src_x, src_y, rect.x, rect.y, rect.width, rect.height);
    co_return true;
  }
  case kCursor: {
    CursorShape shape =
        co_await decode_cursor(reader, decoders, rect.x, rect.y, rect.width, rect.height);
    if (!shape.rgba.empty()) {
      target.cursor(std::move(shape));
    }
    co_return true;
  }
  case kDesktopSize:
    check_rect_size(rect.width, rect.height);
    target.resize(rect.width, rect.height);
    co_return true;
  case kExtendedDesktopSize:
    co_await extended_desktop_size(reader, target, rect);
    co_return true;
  case kLastRect:
    co_return false;
  default:
    throw VncError::protocol("Server sendet nicht angefragtes Encoding " +
                             std::to_string(rect.encoding));
  }
}

} // namespace

boost::asio::awaitable<RectHeader> read_rect_header(Reader& reader) {
  if (reader.buffered() < 12) {
    co_await reader.fill(12);
  }
  const std::uint8_t* p = reader.data().data();
  auto u16 = [](const std::uint8_t* b) { return std::uint32_t((b[0] << 8) | b[1]); };
  RectHeader rect;
  rect.x = u16(p);
  rect.y = u16(p + 2);
  rect.width = u16(p + 4);
  rect.height = u16(p + 6);
  rect.encoding = static_cast<std::int32_t>((u16(p + 8) << 16) | u16(p + 10));
  reader.consume(12);
  co_return rect;
}

boost::asio::awaitable<bool> handle_rect(Reader& reader, RectTarget& target, Decoders& decoders,
                                         const RectHeader& rect) {
  try {
    co_return co_await dispatch(reader, target, decoders, rect);
  } catch (const std::bad_alloc&) {
    throw VncError::other("Nicht genug Arbeitsspeicher für die Bilddaten des Servers");
  }
}

} // namespace tdw::vnc
