#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include <boost/asio/awaitable.hpp>

#include "vnc/decode_buffer.h"
#include "vnc/inflate_stream.h"

namespace tdw::vnc {

class Reader;

// Inflates one compressed block (a ZRLE rectangle or a Tight data block)
// through a persistent stream. The input may arrive in pieces. At most
// `limit` bytes of output are kept; output beyond that is still inflated, so
// the stream stays in step with the server's compressor, but dropped into
// `discard`. The kept room starts at max(64, expected) and grows by
// max(4 KiB, room) up to the limit.
class BlockInflater {
public:
  BlockInflater(ZlibStream& stream, ScratchBuffer<std::uint8_t>& out,
                std::span<std::uint8_t> discard, std::size_t expected, std::size_t limit);

  // Inflates one piece of input. Throws Protocol "zlib: <text>" for corrupt
  // data and "zlib: keine Fortschritte" when the inflater neither consumes
  // input nor produces output while input remains. Input after the end of
  // the zlib stream is ignored.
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
  std::size_t room_;
  std::size_t kept_ = 0;
  std::size_t produced_ = 0;
  bool ended_ = false;
};

// Reads `length` compressed bytes from the reader, in the pieces the reader
// has buffered, and feeds them to `inflater`.
boost::asio::awaitable<void> inflate_from_reader(Reader& reader, BlockInflater& inflater,
                                                 std::uint64_t length);

} // namespace tdw::vnc
