/*
 * Copies bytes into new malloc'd buffers, checks the buffer invariants, and releases a buffer by
 * offering it first to frame_pool, then to large_buffers, and only then to std::free. OwnedBuffer
 * holds one buffer and releases it the same way in reset(), which its destructor and move
 * assignment call. release() hands the buffer out and stops the holder from freeing it. A capacity
 * of 0 always counts as owning nothing, so kEmptyBuffer can be released any number of times.
 */
#include "ffi/buffer.h"

#include "ffi/frame_pool.h"
#include "ffi/large_buffers.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

namespace tdw::ffi {

TidewellCoreBuffer copy_to_buffer(std::span<const std::uint8_t> bytes) {
  // No bytes means no allocation: the empty buffer comes back instead of a malloc(0) result.
  if (bytes.empty()) return kEmptyBuffer;
  auto* data = static_cast<std::uint8_t*>(std::malloc(bytes.size()));
  if (data == nullptr) throw std::bad_alloc();
  std::memcpy(data, bytes.data(), bytes.size());
  // Capacity and length are both the byte count, so a 5-byte copy gives {5, 5, data}.
  return TidewellCoreBuffer{bytes.size(), bytes.size(), data};
}

TidewellCoreBuffer copy_to_buffer(std::string_view text) {
  return copy_to_buffer({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

bool well_formed(const TidewellCoreBuffer& buffer) {
  // A buffer without data is well-formed only when it claims no bytes at all; {0, 3, nullptr}
  // fails this check.
  if (buffer.data == nullptr) return buffer.capacity == 0 && buffer.len == 0;
  return buffer.len <= buffer.capacity;
}

void free_buffer(TidewellCoreBuffer buffer) {
  // These checks mirror well_formed but throw with a text that names the broken rule, which
  // guarded reports as code 2.
  if (buffer.data == nullptr && (buffer.capacity != 0 || buffer.len != 0))
    throw std::invalid_argument("buffer without data has a non-zero capacity or length");
  if (buffer.len > buffer.capacity)
    throw std::invalid_argument("buffer length exceeds its capacity");
  // A capacity of 0 owns nothing, whatever address it carries.
  if (buffer.capacity != 0 && !frame_pool::give_back(buffer) && !large_buffers::give_back(buffer))
    std::free(buffer.data);
}

OwnedBuffer& OwnedBuffer::operator=(OwnedBuffer&& other) noexcept {
  // Without this guard, a self-move would reset the buffer first and then copy the buffer it had
  // just released.
  if (this != &other) {
    reset();
    buffer_ = other.buffer_;
    other.buffer_ = kEmptyBuffer;
  }
  return *this;
}

std::span<const std::uint8_t> OwnedBuffer::bytes() const {
  // Bytes of a malformed buffer are never read; a length of 0 gives an empty span without touching
  // the data pointer.
  if (!well_formed(buffer_)) throw std::invalid_argument("malformed byte buffer");
  if (buffer_.len == 0) return {};
  return {buffer_.data, static_cast<std::size_t>(buffer_.len)};
}

std::string OwnedBuffer::text() const {
  auto b = bytes();
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

TidewellCoreBuffer OwnedBuffer::release() noexcept {
  // After this the holder holds the empty buffer, so its destructor releases nothing.
  const TidewellCoreBuffer out = buffer_;
  buffer_ = kEmptyBuffer;
  return out;
}

void OwnedBuffer::reset() noexcept {
  // Released as free_buffer releases it: a frame's pixels and a large block
  // go back to where they came from.
  if (well_formed(buffer_) && buffer_.capacity != 0 && !frame_pool::give_back(buffer_) &&
      !large_buffers::give_back(buffer_))
    std::free(buffer_.data);
  // A malformed buffer is dropped here without being released, since its memory cannot be trusted.
  buffer_ = kEmptyBuffer;
}

} // namespace tdw::ffi
