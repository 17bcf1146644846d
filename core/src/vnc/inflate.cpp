/*
 * Drives a persistent ZlibStream through one compressed block that may arrive in pieces. Kept
 * output goes into a scratch buffer that grows on demand, and dropped output goes into the discard
 * span. A running count of all output, checked against the limit, catches a block that inflates
 * too far. inflate_buffered passes whatever the reader holds to feed.
 */
#include "vnc/inflate.h"

#include <algorithm>

#include "vnc/error.h"
#include "vnc/reader.h"

namespace tdw::vnc {

// The starting room is the largest of 64, `expected` and the buffer's current capacity, capped at
// the limit. For example, expected 1000, capacity 0 and limit 4096 give 1000. Without keep the
// room is 0.
BlockInflater::BlockInflater(ZlibStream& stream, ScratchBuffer<std::uint8_t>& out,
                             std::span<std::uint8_t> discard, std::size_t expected,
                             std::size_t limit, bool keep)
    : stream_(stream), out_(out), discard_(discard), limit_(limit), keep_(keep),
      room_(keep ? std::min(limit, std::max({std::size_t{64}, expected, out.capacity()})) : 0) {
  if (keep_) {
    out_.grow(room_, 0);
  }
}

void BlockInflater::feed(std::span<const std::uint8_t> in) {
  std::size_t pos = 0;
  while (!ended_) {
    std::span<std::uint8_t> target;
    if (produced_ == limit_) {
      // One byte of room beyond the limit: output that reaches it shows a
      // block larger than any valid one.
      target = {&beyond_, 1};
    } else if (keep_) {
      if (kept_ == room_) {
        // Growth adds max(4096, room), capped at the limit. For example, room 1000 becomes 5096,
        // and room 8192 becomes 16384.
        room_ = std::min(limit_, room_ + std::max<std::size_t>(4096, room_));
        out_.grow(room_, kept_);
      }
      target = {out_.data() + kept_, room_ - kept_};
    } else {
      // The discard target is also cut at the limit, so the count can only pass the limit through
      // the single `beyond_` byte.
      target = discard_.first(std::min(discard_.size(), limit_ - produced_));
    }
    const ZlibStream::Step step = stream_.inflate(in.subspan(pos), target);
    pos += step.consumed;
    produced_ += step.produced;
    // This is reached only when output was written into `beyond_`.
    if (produced_ > limit_) {
      throw VncError::protocol("zlib: mehr Daten als das Rechteck fasst");
    }
    if (keep_) {
      kept_ += step.produced;
    }
    if (step.stream_end) {
      ended_ = true;
      break;
    }
    const bool full = step.produced == target.size();
    if (pos == in.size()) {
      // More output may be pending when the target filled up.
      if (full) {
        continue;
      }
      break;
    }
    // When input remains and the target still has room but the stream neither takes nor gives
    // anything, looping again would spin forever.
    if (step.consumed == 0 && step.produced == 0 && !full) {
      throw VncError::protocol("zlib: keine Fortschritte");
    }
  }
}

std::uint64_t inflate_buffered(Reader& reader, BlockInflater& inflater, std::uint64_t length) {
  // `take` never exceeds what is buffered, so narrowing a large 64-bit length to size_t cannot
  // lose bits.
  const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(length, reader.buffered()));
  if (take > 0) {
    inflater.feed(reader.data().first(take));
    reader.consume(take);
  }
  return length - take;
}

} // namespace tdw::vnc
