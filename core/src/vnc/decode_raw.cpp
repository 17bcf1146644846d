#include "vnc/decode_raw.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <span>

#include "vnc/decoders.h"
#include "vnc/reader.h"
#include "vnc/rect_target.h"

namespace tdw::vnc {
namespace {

// How much the reader is asked to have buffered before the pixels in it are
// taken: large enough for few waits, small enough to stay in the cache.
constexpr std::size_t kPiece = Reader::kBufferSize / 2;

// Wire pixels to framebuffer pixels. A plain function, so that the loop's
// state lives in registers rather than in a coroutine frame and the compiler
// vectorises it.
void opaque_pixels(const std::uint8_t* from, std::uint32_t* out, std::size_t n) noexcept {
  static_assert(std::endian::native == std::endian::little);
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t px;
    std::memcpy(&px, from + i * 4, 4);
    out[i] = px | 0xFF000000u;
  }
}

// Reads `count` wire pixels (blue, green, red, ignored) into `out` as they
// arrive, each stored with alpha 255: straight from the reader's buffer, so
// that the bytes are touched once on their way to the pixels.
boost::asio::awaitable<void> read_pixels(Reader& reader, std::uint32_t* out, std::size_t count) {
  while (count > 0) {
    if (reader.buffered() < 4) {
      co_await reader.fill(std::min(count * 4, kPiece));
    }
    const std::size_t n = std::min(count, reader.buffered() / 4);
    opaque_pixels(reader.data().data(), out, n);
    reader.consume(n * 4);
    out += n;
    count -= n;
  }
}

} // namespace

boost::asio::awaitable<void> decode_raw(Reader& reader, Decoders& decoders, RectTarget& target,
                                        std::uint32_t x, std::uint32_t y, std::uint32_t width,
                                        std::uint32_t height) {
  const std::size_t count = std::size_t{width} * height;
  std::uint32_t fb_width = 0;
  std::uint32_t fb_height = 0;
  {
    LockedFramebuffer fb = target.lock_framebuffer();
    fb_width = fb->width();
    fb_height = fb->height();
  }
  if (x >= fb_width || y >= fb_height) {
    co_await reader.skip(std::uint64_t{count} * 4);
    co_return;
  }
  // Full rows over most of the screen: decoded into a spare framebuffer,
  // which then takes the current one's place with the few other rows copied
  // over, instead of every decoded row.
  if (x == 0 && width == fb_width && height <= fb_height - y && std::uint64_t{height} * 2 >= fb_height) {
    ScratchBuffer<std::uint32_t>& spare = decoders.spare_frame();
    const std::span<std::uint32_t> pixels = spare.get(std::size_t{fb_width} * fb_height);
    co_await read_pixels(reader, pixels.data() + std::size_t{y} * fb_width, count);
    LockedFramebuffer fb = target.lock_framebuffer();
    if (fb->width() == fb_width && fb->height() == fb_height) {
      fb->adopt_rows(spare.block(), y, height);
      co_return;
    }
    // Not reached: only this task resizes the framebuffer.
    fb->blit(x, y, width, height, pixels.subspan(std::size_t{y} * fb_width, count));
    co_return;
  }
  // A rectangle that fits into the reader's buffer is drawn straight from
  // it once all of it is there.
  if (count * 4 <= Reader::kBufferSize / 2) {
    if (reader.buffered() < count * 4) {
      co_await reader.fill(count * 4);
    }
    target.lock_framebuffer()->blit_wire(x, y, width, height, reader.data().first(count * 4));
    reader.consume(count * 4);
    co_return;
  }
  // Larger ones are read whole, in the largest pieces the source gives, and
  // then copied in with the alpha byte set.
  const std::span<std::uint8_t> wire = decoders.data().get(count * 4);
  co_await reader.read_into(wire);
  target.lock_framebuffer()->blit_wire(x, y, width, height, wire);
}

} // namespace tdw::vnc
