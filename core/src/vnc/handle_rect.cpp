#include "vnc/handle_rect.h"

#include <new>
#include <span>
#include <string>
#include <string_view>

#include "vnc/decode_cursor.h"
#include "vnc/decode_limits.h"
#include "vnc/decode_raw.h"
#include "vnc/decoders.h"
#include "vnc/encoding_numbers.h"
#include "vnc/error.h"
#include "vnc/hextile.h"
#include "vnc/reader.h"
#include "vnc/rect_target.h"
#include "vnc/tight.h"
#include "vnc/tight_jpeg.h"
#include "vnc/zrle.h"

// GCC 12 takes the release of this file's coroutine frames through Asio's
// recycling allocator for a mismatched delete (a false positive of its
// coroutine lowering); the frames are allocated and released by Asio alone.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace tdw::vnc {

namespace {

std::uint32_t be16(const std::uint8_t* b) { return std::uint32_t((b[0] << 8) | b[1]); }

std::string_view encoding_name(std::int32_t encoding) {
  switch (encoding) {
  case enc::Raw:
    return "Raw";
  case enc::Hextile:
    return "Hextile";
  case enc::Tight:
    return "Tight";
  default:
    return "ZRLE";
  }
}

// A rectangle that may fail halfway is decoded into a pixel buffer and only
// then copied into the framebuffer. A rectangle that starts outside the
// framebuffer is read and dropped without a pixel buffer.
std::span<std::uint32_t> pixel_room(RectTarget& target, Decoders& decoders, const RectHeader& rect) {
  {
    LockedFramebuffer fb = target.lock_framebuffer();
    if (rect.x >= fb->width() || rect.y >= fb->height()) {
      return {};
    }
  }
  return decoders.pixels().get(std::size_t{rect.width} * rect.height);
}

bool starts_inside(RectTarget& target, const RectHeader& rect) {
  LockedFramebuffer fb = target.lock_framebuffer();
  return rect.x < fb->width() && rect.y < fb->height();
}

// Draws a rectangle whose data is complete and checked, so that drawing
// cannot fail: straight into the framebuffer when it lies wholly inside,
// else aside and then clipped into it.
template <typename Draw>
void draw(RectTarget& target, Decoders& decoders, const RectHeader& rect, Draw&& draw_into) {
  {
    LockedFramebuffer fb = target.lock_framebuffer();
    if (fb->contains(rect.x, rect.y, rect.width, rect.height)) {
      draw_into(fb->at(rect.x, rect.y), fb->width());
      fb->mark_changed(rect.x, rect.y, rect.width, rect.height);
      return;
    }
  }
  const std::span<std::uint32_t> out = decoders.pixels().get(std::size_t{rect.width} * rect.height);
  draw_into(out.data(), rect.width);
  target.lock_framebuffer()->blit(rect.x, rect.y, rect.width, rect.height, out);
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

} // namespace

RectHeader parse_rect_header(const std::uint8_t* p) noexcept {
  RectHeader rect;
  rect.x = be16(p);
  rect.y = be16(p + 2);
  rect.width = be16(p + 4);
  rect.height = be16(p + 6);
  rect.encoding = static_cast<std::int32_t>((be16(p + 8) << 16) | be16(p + 10));
  return rect;
}

boost::asio::awaitable<RectHeader> read_rect_header(Reader& reader) {
  if (reader.buffered() < kRectHeaderSize) {
    co_await reader.fill(kRectHeaderSize);
  }
  const RectHeader rect = parse_rect_header(reader.data().data());
  reader.consume(kRectHeaderSize);
  co_return rect;
}

namespace {

// Awaits the decoders directly: each further level would cost a coroutine
// frame per rectangle.
boost::asio::awaitable<bool> dispatch(Reader& reader, RectTarget& target, Decoders& decoders,
                                      const RectHeader& rect) {
  {
    switch (rect.encoding) {
    case enc::Raw:
      check_rect_size(rect.width, rect.height);
      co_await decode_raw(reader, decoders, target, rect.x, rect.y, rect.width, rect.height);
      target.set_encoding_name(encoding_name(rect.encoding));
      co_return true;
    case enc::Hextile: {
      check_rect_size(rect.width, rect.height);
      // Hextile arrives tile by tile and may end halfway: decoded aside.
      const std::span<std::uint32_t> out = pixel_room(target, decoders, rect);
      co_await decode_hextile(reader, rect.width, rect.height, out);
      target.set_encoding_name(encoding_name(rect.encoding));
      if (!out.empty()) {
        target.lock_framebuffer()->blit(rect.x, rect.y, rect.width, rect.height, out);
      }
      co_return true;
    }
    case enc::Zrle: {
      check_rect_size(rect.width, rect.height);
      const bool keep = starts_inside(target, rect);
      const std::span<const std::uint8_t> data =
          co_await read_zrle(reader, decoders, rect.width, rect.height, keep);
      if (keep) {
        check_zrle_tiles(data, rect.width, rect.height);
      }
      target.set_encoding_name(encoding_name(rect.encoding));
      if (keep) {
        draw(target, decoders, rect, [&](std::uint32_t* origin, std::size_t stride) {
          decode_zrle_tiles(data, rect.width, rect.height, origin, stride);
        });
      }
      co_return true;
    }
    case enc::Tight: {
      check_rect_size(rect.width, rect.height);
      const bool keep = starts_inside(target, rect);
      TightRect tight;
      co_await read_tight(reader, decoders, rect.width, rect.height, keep, tight);
      if (!keep) {
        target.set_encoding_name(encoding_name(rect.encoding));
        co_return true;
      }
      if (tight.kind == TightRect::Kind::Jpeg) {
        // The JPEG decoder may fail halfway: decoded aside.
        const std::span<std::uint32_t> out = decoders.pixels().get(std::size_t{rect.width} * rect.height);
        decoders.jpeg().decode(tight.data, rect.width, rect.height, out, decoders.image());
        target.set_encoding_name(encoding_name(rect.encoding));
        target.lock_framebuffer()->blit(rect.x, rect.y, rect.width, rect.height, out);
        co_return true;
      }
      target.set_encoding_name(encoding_name(rect.encoding));
      draw(target, decoders, rect, [&](std::uint32_t* origin, std::size_t stride) {
        draw_tight(tight, rect.width, rect.height, origin, stride);
      });
      co_return true;
    }
    case enc::CopyRect: {
      if (reader.buffered() < 4) {
        co_await reader.fill(4);
      }
      const std::uint8_t* p = reader.data().data();
      const std::uint32_t src_x = be16(p);
      const std::uint32_t src_y = be16(p + 2);
      reader.consume(4);
      target.lock_framebuffer()->copy_rect(src_x, src_y, rect.x, rect.y, rect.width, rect.height);
      co_return true;
    }
    case enc::Cursor: {
      CursorShape shape =
          co_await decode_cursor(reader, decoders, rect.x, rect.y, rect.width, rect.height);
      if (!shape.rgba.empty()) {
        target.cursor(std::move(shape));
      }
      co_return true;
    }
    case enc::DesktopSize:
      check_rect_size(rect.width, rect.height);
      target.resize(rect.width, rect.height);
      co_return true;
    case enc::ExtendedDesktopSize:
      co_await extended_desktop_size(reader, target, rect);
      co_return true;
    case enc::LastRect:
      co_return false;
    default:
      throw VncError::protocol("Server sendet nicht angefragtes Encoding " +
                               std::to_string(rect.encoding));
    }
  }
}

} // namespace

boost::asio::awaitable<bool> handle_rect(Reader& reader, RectTarget& target, Decoders& decoders,
                                         const RectHeader& rect) {
  try {
    co_return co_await dispatch(reader, target, decoders, rect);
  } catch (const std::bad_alloc&) {
    throw VncError::other("Nicht genug Arbeitsspeicher für die Bilddaten des Servers");
  }
}

} // namespace tdw::vnc
