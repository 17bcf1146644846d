#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include <zlib.h>

namespace tdw::vnc {

// One zlib (RFC 1950) inflate stream whose dictionary and position last from
// call to call, as the server's compressor expects.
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
  z_stream z_{};
};

} // namespace tdw::vnc
