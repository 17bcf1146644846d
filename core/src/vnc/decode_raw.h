#pragma once

#include <cstdint>
#include <span>

#include <boost/asio/awaitable.hpp>

namespace tdw::vnc {

class Reader;

// Raw: width * height PIXELs into `out` (width * height entries). With an
// empty `out` the payload is read and dropped.
boost::asio::awaitable<void> decode_raw(Reader& reader, std::uint32_t width, std::uint32_t height,
                                        std::span<std::uint32_t> out);

} // namespace tdw::vnc
