#include "vnc/decode_raw.h"

#include <algorithm>
#include <bit>

#include "vnc/reader.h"

namespace tdw::vnc {

boost::asio::awaitable<void> decode_raw(Reader& reader, std::uint32_t width, std::uint32_t height,
                                        std::span<std::uint32_t> out) {
  const std::uint64_t count = std::uint64_t{width} * height;
  if (out.empty()) {
    co_await reader.skip(count * 4);
    co_return;
  }
  // A PIXEL read as a little-endian value is 0xXXRRGGBB: read straight into
  // the pixel buffer and set the alpha byte in place, a cache-sized piece at
  // a time.
  static_assert(std::endian::native == std::endian::little);
  constexpr std::size_t kPiece = 4096;
  for (std::size_t done = 0; done < count;) {
    std::span<std::uint32_t> piece = out.subspan(done, std::min(kPiece, count - done));
    co_await reader.read_into({reinterpret_cast<std::uint8_t*>(piece.data()), piece.size() * 4});
    for (std::uint32_t& px : piece) {
      px |= 0xFF000000u;
    }
    done += piece.size();
  }
}

} // namespace tdw::vnc
