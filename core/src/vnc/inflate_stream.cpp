#include "vnc/inflate_stream.h"

#include <algorithm>
#include <string>

#include "vnc/error.h"

namespace tdw::vnc {

ZlibStream::ZlibStream() {
  const int rc = inflateInit(&z_);
  if (rc != Z_OK) {
    throw VncError::protocol(std::string("zlib: ") + zError(rc));
  }
}

ZlibStream::~ZlibStream() { inflateEnd(&z_); }

void ZlibStream::reset() { inflateReset(&z_); }

ZlibStream::Step ZlibStream::inflate(std::span<const std::uint8_t> in,
                                     std::span<std::uint8_t> out) {
  // zlib counts in 32-bit units; callers hand over at most a reader buffer of
  // input, and the output is cut to the same unit.
  constexpr std::size_t kMaxChunk = 1u << 30;
  z_.next_in = const_cast<Bytef*>(in.data());
  z_.avail_in = static_cast<uInt>(std::min(in.size(), kMaxChunk));
  z_.next_out = out.data();
  z_.avail_out = static_cast<uInt>(std::min(out.size(), kMaxChunk));
  const uInt in_before = z_.avail_in;
  const uInt out_before = z_.avail_out;
  const int rc = ::inflate(&z_, Z_SYNC_FLUSH);
  Step step;
  step.consumed = in_before - z_.avail_in;
  step.produced = out_before - z_.avail_out;
  z_.next_in = nullptr;
  z_.next_out = nullptr;
  switch (rc) {
  case Z_OK:
  case Z_BUF_ERROR: // no progress possible: the caller judges progress itself
    break;
  case Z_STREAM_END:
    step.stream_end = true;
    break;
  case Z_NEED_DICT:
    throw VncError::protocol("zlib: need dictionary");
  default:
    throw VncError::protocol(std::string("zlib: ") + (z_.msg ? z_.msg : zError(rc)));
  }
  return step;
}

} // namespace tdw::vnc
