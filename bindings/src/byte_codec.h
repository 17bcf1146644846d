#pragma once

// The user interface's side of the core API's byte encoding
// (tidewell_core/wire/codec.h): a writer into a byte array, and the reading
// rules for buffers from the core. Reading raises BoundaryFault
// (BufferOverflow, UnexpectedOptionalTag, UnexpectedEnumCase); any non-zero
// boolean byte reads as true, and invalid UTF-8 in a string comes out with
// U+FFFD. Writing never fails. A negative length or count, and a value too
// long to encode, stop the process: a core that follows the encoding never
// sends the one, and the user interface never holds the other.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fatal.h"
#include "tidewell/errors.h"
#include "tidewell/frame_pixels.h"
#include "tidewell_core/wire/codec.h"
#include "utf8.h"

namespace tdw::bindings {

struct ReadPolicy {
  [[noreturn]] static void short_data(std::size_t, std::size_t) {
    throw BoundaryFault(BoundaryFault::Kind::BufferOverflow);
  }
  [[noreturn]] static void negative_length() {
    fatal("a buffer from the core holds a negative length or count");
  }
  static bool boolean(std::uint8_t byte) { return byte != 0; }
  static std::string text(std::span<const std::uint8_t> bytes) { return decode_utf8_lossy(bytes); }
  static void text_into(std::span<const std::uint8_t> bytes, std::string& out) { decode_utf8_lossy_into(bytes, out); }
  [[noreturn]] static void bad_option_tag() {
    throw BoundaryFault(BoundaryFault::Kind::UnexpectedOptionalTag);
  }
  [[noreturn]] static void bad_case(std::string_view, std::int32_t) {
    throw BoundaryFault(BoundaryFault::Kind::UnexpectedEnumCase);
  }
  // A list from the core gets room for as many elements as its bytes can
  // encode: a record in memory is larger than its encoding, and reserving
  // less for a snapshot's devices would move every device read so far once
  // the list outgrows it.
  static std::size_t reservation(std::size_t count, std::size_t remaining, std::size_t encoded_min,
                                 std::size_t) {
    return std::min(count, remaining / encoded_min);
  }
};

// A read position over bytes that stay where they are.
using ByteReader = wire::Reader<ReadPolicy>;

// A growable byte array.
class ByteWriter {
 public:
  template <std::integral I>
  void put_int(I value) {
    put_bytes(wire::big_endian(value));
  }
  void put_length(std::size_t length) {
    if (length > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
      fatal("a value is too long for the core's encoding");
    put_int(static_cast<std::int32_t>(length));
  }
  void put_bytes(std::span<const std::uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  }

  const std::vector<std::uint8_t>& bytes() const noexcept { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

using wire::Codec;
using wire::decode;
using wire::encode;

} // namespace tdw::bindings

namespace tdw::wire {

// A frame's pixels read from a buffer that is not handed over come out as a
// copy (the take_frame result keeps its buffer instead, see buffers.h).
template <>
struct Codec<bindings::FramePixels> {
  template <class W>
  static void write(W& w, const bindings::FramePixels& value) {
    w.put_length(value.size());
    w.put_bytes(value.bytes());
  }
  template <class R>
  static bindings::FramePixels read(R& r) {
    return bindings::FramePixels(r.take(r.read_length()));
  }
};

} // namespace tdw::wire
