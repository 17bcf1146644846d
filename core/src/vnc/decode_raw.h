#pragma once

#include <cstdint>

#include <boost/asio/awaitable.hpp>

namespace tdw::vnc {

class Decoders;
class Reader;
class RectTarget;

// Raw: width * height PIXELs at (x, y). The payload is read whole, in the
// largest pieces the source gives, and only then copied into the framebuffer
// with the alpha byte set in the same pass, so a rectangle cut short leaves
// the framebuffer untouched. A rectangle that starts outside the framebuffer
// is read and dropped.
boost::asio::awaitable<void> decode_raw(Reader& reader, Decoders& decoders, RectTarget& target,
                                        std::uint32_t x, std::uint32_t y, std::uint32_t width,
                                        std::uint32_t height);

} // namespace tdw::vnc
