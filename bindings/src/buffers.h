#pragma once

// The core's byte buffers on the user interface's side: making one from bytes,
// giving one back, and turning values into buffers and back. Every buffer the
// bindings receive is given back exactly once, also when reading it fails.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "byte_codec.h"
#include "tidewell/snapshot.h"
#include "tidewell/vnc.h"
#include "tidewell_core.h"

namespace tdw::bindings {

// A new core buffer holding a copy of `bytes`. Stops the process when the
// core cannot make it or the bytes are too many for the interface.
TidewellCoreBuffer buffer_from_bytes(std::span<const std::uint8_t> bytes) noexcept;

// Gives a buffer back to the core. Stops the process on any failure.
void deallocate(TidewellCoreBuffer buffer) noexcept;

// A buffer received from the core, given back when this ends.
class OwnedBuffer {
 public:
  explicit OwnedBuffer(TidewellCoreBuffer buffer) noexcept : buffer_(buffer) {}
  OwnedBuffer(const OwnedBuffer&) = delete;
  OwnedBuffer& operator=(const OwnedBuffer&) = delete;
  ~OwnedBuffer() {
    if (owned_) deallocate(buffer_);
  }

  // Hands the buffer on to whoever gives it back instead.
  TidewellCoreBuffer release() noexcept {
    owned_ = false;
    return buffer_;
  }

  bool has_data() const noexcept { return buffer_.data != nullptr; }
  std::span<const std::uint8_t> bytes() const noexcept {
    return {buffer_.data, static_cast<std::size_t>(buffer_.len)};
  }

 private:
  TidewellCoreBuffer buffer_;
  bool owned_ = true;
};

// One whole value read from a buffer the core made by `read(reader, bytes)`
// (bytes: all of the buffer's): BoundaryFault from the read, or
// IncompleteData when bytes are left over. The buffer is given back in
// either case.
template <class Read>
auto lift_whole(TidewellCoreBuffer buffer, Read&& read) {
  OwnedBuffer owned(buffer);
  if (!owned.has_data()) fatal("a buffer from the core has no data");
  ByteReader reader(owned.bytes());
  auto value = std::forward<Read>(read)(reader, owned.bytes());
  if (reader.remaining() != 0) throw BoundaryFault(BoundaryFault::Kind::IncompleteData);
  return value;
}

// One whole value read from a buffer the core made, as lift_whole.
template <class T>
T lift(TidewellCoreBuffer buffer) {
  return lift_whole(buffer, [](ByteReader& reader, std::span<const std::uint8_t>) { return decode<T>(reader); });
}

// A take_frame result: the pixels stay in the buffer, which the FrameUpdate
// owns from here on.
template <>
std::optional<FrameUpdate> lift<std::optional<FrameUpdate>>(TidewellCoreBuffer buffer);

// A refresh's or probe's snapshot, read into the storage of the last
// snapshot handed back through recycleSnapshot (snapshot_lift.cpp).
template <>
Snapshot lift<Snapshot>(TidewellCoreBuffer buffer);
// The snapshot the core keeps, or none, read the same way.
template <>
std::optional<Snapshot> lift<std::optional<Snapshot>>(TidewellCoreBuffer buffer);

// One value written into a new core buffer.
template <class T>
TidewellCoreBuffer lower(const T& value) noexcept {
  ByteWriter writer;
  encode(writer, value);
  return buffer_from_bytes(writer.bytes());
}

// A text that is a whole argument or result travels as its bare UTF-8 bytes.
TidewellCoreBuffer lower_text(std::string_view text) noexcept;
// lower_text for a report on a path that must go on whatever happens: none
// when the core cannot make the buffer (it is short of memory itself) or the
// text is too long for the interface, where lower_text stops the process.
std::optional<TidewellCoreBuffer> try_lower_text(std::string_view text) noexcept;
// Invalid UTF-8 comes out with U+FFFD; a buffer without data is the empty text.
std::string lift_text(TidewellCoreBuffer buffer);

} // namespace tdw::bindings
