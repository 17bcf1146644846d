#pragma once

#include <cstddef>
#include <cstdint>

#include <boost/asio/awaitable.hpp>

namespace tdw::vnc {

class Decoders;
class Reader;
class RectTarget;

// One rectangle header of a FramebufferUpdate (the u16 fields held as u32).
struct RectHeader {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::int32_t encoding = 0;
};

inline constexpr std::size_t kRectHeaderSize = 12;

// A rectangle header from its 12 bytes: x, y, width, height (u16 each),
// encoding (i32).
RectHeader parse_rect_header(const std::uint8_t* bytes) noexcept;
// Reads a rectangle header.
boost::asio::awaitable<RectHeader> read_rect_header(Reader& reader);

// Reads and carries out one rectangle: decodes pixel encodings into the
// framebuffer, copies for CopyRect, delivers cursor images, resizes for the
// desktop-size pseudo-encodings. Returns false after the LastRect marker (no
// further rectangles of this update are to be read), true otherwise. Throws
// VncError; a failed rectangle leaves the framebuffer and statistics alone.
boost::asio::awaitable<bool> handle_rect(Reader& reader, RectTarget& target, Decoders& decoders,
                                         const RectHeader& rect);

} // namespace tdw::vnc
