#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "vnc/decode_buffer.h"
#include "vnc/inflate_stream.h"

namespace tdw::vnc {

class Reader;

// Inflates one compressed block (a ZRLE rectangle or a Tight data block)
// through a persistent stream. The input may arrive in pieces. No valid block
// inflates to more than `limit` bytes, the most its rectangle can hold:
// inflating stops there, and output beyond it fails with Protocol
// "zlib: mehr Daten als das Rechteck fasst". Without `keep` the output still
// goes through the stream, which must stay in step with the server's
// compressor, but is dropped into `discard`. The kept room starts at
// max(64, expected) and grows by max(4 KiB, room) up to the limit.
class BlockInflater {
public:
  BlockInflater(ZlibStream& stream, ScratchBuffer<std::uint8_t>& out,
                std::span<std::uint8_t> discard, std::size_t expected, std::size_t limit,
                bool keep);

  // Inflates one piece of input. Throws Protocol "zlib: <text>" for corrupt
  // data, the text above for too much output, and "zlib: keine Fortschritte"
  // when the inflater neither consumes input nor produces output while input
  // remains. Input after the end of the zlib stream is ignored.
  void feed(std::span<const std::uint8_t> in);

  // The kept output.
  std::span<const std::uint8_t> output() const noexcept { return {out_.data(), kept_}; }
  // All output produced, kept or dropped.
  std::size_t produced() const noexcept { return produced_; }

private:
  ZlibStream& stream_;
  ScratchBuffer<std::uint8_t>& out_;
  std::span<std::uint8_t> discard_;
  std::size_t limit_;
  bool keep_;
  std::size_t room_;
  std::size_t kept_ = 0;
  std::size_t produced_ = 0;
  bool ended_ = false;
  std::uint8_t beyond_ = 0;
};

// Feeds the inflater what the reader has buffered of the `length` compressed
// bytes still to come and returns how many remain. The callers await
// `reader.fill(1)` while some remain and nothing is buffered: a block costs
// no coroutine of its own.
std::uint64_t inflate_buffered(Reader& reader, BlockInflater& inflater, std::uint64_t length);

} // namespace tdw::vnc
