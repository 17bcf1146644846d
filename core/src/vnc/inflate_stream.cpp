#include "vnc/inflate_stream.h"

#include <algorithm>
#include <string>

#include "vnc/error.h"

namespace tdw::vnc {

namespace {

constexpr int kRawDeflate = -15; // no zlib wrapper, windows up to 32 KiB

} // namespace

ZlibStream::ZlibStream() {
  const int rc = inflateInit2(&z_, kRawDeflate);
  if (rc != Z_OK) {
    throw VncError::protocol(std::string("zlib: ") + zError(rc));
  }
}

ZlibStream::~ZlibStream() { inflateEnd(&z_); }

void ZlibStream::reset() {
  inflateReset(&z_);
  header_seen_ = 0;
}

std::size_t ZlibStream::take_header(std::span<const std::uint8_t> in) {
  const std::size_t n = std::min(in.size(), sizeof header_ - header_seen_);
  std::copy_n(in.begin(), n, header_ + header_seen_);
  header_seen_ += n;
  if (header_seen_ < sizeof header_) return n;
  // RFC 1950: deflate with a window of at most 32 KiB, a check that makes
  // the two bytes a multiple of 31, no preset dictionary.
  const unsigned cmf = header_[0];
  const unsigned flg = header_[1];
  if ((cmf * 256 + flg) % 31 != 0) throw VncError::protocol("zlib: incorrect header check");
  if ((cmf & 0x0F) != Z_DEFLATED) throw VncError::protocol("zlib: unknown compression method");
  if ((cmf >> 4) > 7) throw VncError::protocol("zlib: invalid window size");
  if ((flg & 0x20) != 0) throw VncError::protocol("zlib: need dictionary");
  return n;
}

ZlibStream::Step ZlibStream::inflate(std::span<const std::uint8_t> in,
                                     std::span<std::uint8_t> out) {
  std::size_t header = 0;
  if (header_seen_ < sizeof header_) {
    header = take_header(in);
    in = in.subspan(header);
    if (header_seen_ < sizeof header_) return Step{header, 0, false};
  }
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
  step.consumed = header + (in_before - z_.avail_in);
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
