#pragma once

// Byte buffers of the core API: allocated and released only here.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "tidewell_core.h"

namespace tdw::ffi {

// Capacity 0, length 0, no data.
constexpr TidewellCoreBuffer kEmptyBuffer{0, 0, nullptr};

// A new buffer holding a copy of the bytes (the empty buffer for none).
TidewellCoreBuffer copy_to_buffer(std::span<const std::uint8_t> bytes);
TidewellCoreBuffer copy_to_buffer(std::string_view text);

// Whether the buffer keeps the invariants: length not above capacity, and no
// data only when capacity and length are 0.
bool well_formed(const TidewellCoreBuffer& buffer);

// Releases the memory of a well-formed buffer; throws for a malformed one.
void free_buffer(TidewellCoreBuffer buffer);

// A buffer handed over to the core, released when this ends. A malformed
// buffer is never touched: its bytes() throws and nothing is released.
class OwnedBuffer {
 public:
  OwnedBuffer() = default;
  explicit OwnedBuffer(TidewellCoreBuffer buffer) noexcept : buffer_(buffer) {}
  OwnedBuffer(OwnedBuffer&& other) noexcept : buffer_(other.buffer_) { other.buffer_ = kEmptyBuffer; }
  OwnedBuffer& operator=(OwnedBuffer&& other) noexcept;
  OwnedBuffer(const OwnedBuffer&) = delete;
  OwnedBuffer& operator=(const OwnedBuffer&) = delete;
  ~OwnedBuffer() { reset(); }

  std::span<const std::uint8_t> bytes() const;
  std::string text() const;
  // Gives the buffer away again; this one is empty afterwards.
  TidewellCoreBuffer release() noexcept;
  void reset() noexcept;

 private:
  TidewellCoreBuffer buffer_ = kEmptyBuffer;
};

} // namespace tdw::ffi
