#pragma once

#include <cstdint>
#include <stdexcept>
#include <vector>

#include <zlib.h>

namespace tdw::vnc::testing {

// The server side of a persistent zlib stream: each block is compressed with
// a sync flush, so it inflates on its own given the blocks before it.
class Deflater {
public:
  Deflater() {
    if (deflateInit(&z_, Z_DEFAULT_COMPRESSION) != Z_OK) {
      throw std::runtime_error("deflateInit");
    }
  }
  ~Deflater() { deflateEnd(&z_); }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  std::vector<std::uint8_t> block(const std::vector<std::uint8_t>& in) {
    std::vector<std::uint8_t> out(deflateBound(&z_, in.size()) + 64);
    z_.next_in = const_cast<Bytef*>(in.data());
    z_.avail_in = static_cast<uInt>(in.size());
    z_.next_out = out.data();
    z_.avail_out = static_cast<uInt>(out.size());
    if (deflate(&z_, Z_SYNC_FLUSH) != Z_OK || z_.avail_in != 0) {
      throw std::runtime_error("deflate");
    }
    out.erase(out.end() - z_.avail_out, out.end());
    return out;
  }

private:
  z_stream z_{};
};

} // namespace tdw::vnc::testing
