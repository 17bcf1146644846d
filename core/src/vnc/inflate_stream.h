#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include <zlib.h>

namespace tdw::vnc {

// One zlib (RFC 1950) inflate stream whose dictionary and position last from
// call to call, as the server's compressor expects. The two header bytes are
// checked here and the deflate data after them inflated raw: a server's
// stream runs for the whole connection and never reaches the checksum at its
// end, so keeping the checksum of every byte would be wasted work.
class ZlibStream {
public:
  ZlibStream();
  ~ZlibStream();
  ZlibStream(const ZlibStream&) = delete;
  ZlibStream& operator=(const ZlibStream&) = delete;

  // Back to a fresh stream with an empty history.
  void reset();

  struct Step {
    std::size_t consumed = 0;
    std::size_t produced = 0;
    bool stream_end = false;
  };
  // One inflate call with a sync flush. Throws Protocol "zlib: <text>" on a
  // stream error.
  Step inflate(std::span<const std::uint8_t> in, std::span<std::uint8_t> out);

private:
  // Takes header bytes from the front of `in`; how many.
  std::size_t take_header(std::span<const std::uint8_t> in);

  z_stream z_{};
  std::uint8_t header_[2]{};
  std::size_t header_seen_ = 0;
};

} // namespace tdw::vnc
