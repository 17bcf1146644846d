#pragma once

#include <cstdint>

#include <boost/asio/awaitable.hpp>

namespace tdw::vnc {

class Decoders;
class Reader;
class RectTarget;

// Raw: width * height PIXELs at (x, y), read whole before any reaches the
// framebuffer, so a rectangle cut short leaves the framebuffer untouched.
// Full rows over most of the screen are taken from the reader's buffer as
// they arrive, with the alpha byte set, into a spare framebuffer that then
// replaces the current one. A rectangle that fits into the reader's buffer
// is drawn from there once it is complete; larger ones are read in the
// largest pieces the source gives. Either way the alpha byte is set in the
// same pass as the copy. A rectangle that starts outside the framebuffer is
// read and dropped.
boost::asio::awaitable<void> decode_raw(Reader& reader, Decoders& decoders, RectTarget& target,
                                        std::uint32_t x, std::uint32_t y, std::uint32_t width,
                                        std::uint32_t height);

} // namespace tdw::vnc
