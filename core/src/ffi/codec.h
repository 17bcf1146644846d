#pragma once

// The core's side of the core API's byte encoding (tidewell_core/wire/codec.h):
// its writer, which hands the bytes over as a buffer without a copy, and its
// reading rules. A value that cannot be read raises ReadError with the
// reader's text; a boolean byte other than 0 and 1 and a string that is not
// UTF-8 cannot be read.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <span>
#include <string>
#include <string_view>

#include "tidewell_core.h"
#include "tidewell_core/wire/codec.h"

namespace tdw::ffi {

// A value in a buffer could not be read; what() is the reader's text.
class ReadError : public std::exception {
 public:
  explicit ReadError(std::string text) : text_(std::move(text)) {}
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  std::string text_;
};

// A growable byte array in the core's own allocation, handed over as a
// buffer without a copy. From a megabyte on it lives in a large block (see
// large_buffers.h).
class Writer {
 public:
  Writer() = default;
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
  ~Writer();

  // Room for `total` bytes in all, so that writing that many moves nothing.
  void reserve(std::size_t total);
  void put_u8(std::uint8_t value);
  template <std::integral I>
  void put_int(I value) {
    put_bytes(wire::big_endian(value));
  }
  // A length or count; one above 2^31 - 1 cannot be written (internal fault).
  void put_length(std::size_t count) {
    if (count > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) fail_length(count);
    put_int(static_cast<std::int32_t>(count));
  }
  void put_bytes(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    if (cap_ - len_ < bytes.size()) grow(bytes.size());
    std::memcpy(data_ + len_, bytes.data(), bytes.size());
    len_ += bytes.size();
  }

  std::size_t size() const { return len_; }
  // Appends `count` bytes for the caller to fill in (see SpanWriter).
  std::span<std::uint8_t> extend(std::size_t count) {
    if (cap_ - len_ < count) grow(count);
    const std::span<std::uint8_t> added(data_ + len_, count);
    len_ += count;
    return added;
  }
  // Hands the bytes over as a buffer; the writer is empty afterwards.
  TidewellCoreBuffer release();

 private:
  [[noreturn]] static void fail_length(std::size_t count);
  void grow(std::size_t extra);
  void resize_storage(std::size_t wanted);
  void free_storage() noexcept;

  std::uint8_t* data_ = nullptr;
  std::size_t len_ = 0;
  std::size_t cap_ = 0;
  bool large_ = false; // data_ is a large block, else from malloc
};

// Writes into bytes of a counted size, such as a part of a Writer's that
// another thread fills in beside it; writing past their end is an internal
// fault.
class SpanWriter {
 public:
  explicit SpanWriter(std::span<std::uint8_t> bytes) : bytes_(bytes) {}
  void put_length(std::size_t count) {
    if (count > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) fail_length(count);
    put_bytes(wire::big_endian(static_cast<std::int32_t>(count)));
  }
  void put_bytes(std::span<const std::uint8_t> bytes) {
    if (bytes_.size() - used_ < bytes.size()) fail_overrun();
    if (bytes.empty()) return;
    std::memcpy(bytes_.data() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
  }
  // Whether every byte has been written.
  bool full() const { return used_ == bytes_.size(); }

 private:
  [[noreturn]] static void fail_length(std::size_t count);
  [[noreturn]] static void fail_overrun();

  std::span<std::uint8_t> bytes_;
  std::size_t used_ = 0;
};

// Counts the bytes that writing a value takes, without writing them.
class SizeCounter {
 public:
  void put_length(std::size_t) { size_ += sizeof(std::int32_t); }
  void put_bytes(std::span<const std::uint8_t> bytes) { size_ += bytes.size(); }
  std::size_t size() const { return size_; }

 private:
  std::size_t size_ = 0;
};

// What the core answers to bytes that do not hold a value.
struct ReadPolicy {
  [[noreturn]] static void short_data(std::size_t remaining, std::size_t wanted);
  [[noreturn]] static void negative_length();
  static bool boolean(std::uint8_t byte);
  static std::string text(std::span<const std::uint8_t> bytes);
  [[noreturn]] static void bad_option_tag();
  [[noreturn]] static void bad_case(std::string_view type, std::int32_t number);
  // No more elements than the remaining bytes can encode, and no more memory
  // than they take: the user interface's buffers are not taken on trust.
  static std::size_t reservation(std::size_t count, std::size_t remaining, std::size_t encoded_min,
                                 std::size_t in_memory) {
    return std::min(count, remaining / std::max(encoded_min, in_memory));
  }
};

// A read position over bytes that stay where they are.
using Reader = wire::Reader<ReadPolicy>;

// Fails with the standard library's text unless `bytes` are valid UTF-8.
void check_utf8(std::span<const std::uint8_t> bytes);

using wire::Codec;
using wire::decode;
using wire::encode;

// One whole value from a buffer's bytes: nothing may be left over.
template <class T>
T read_whole(std::span<const std::uint8_t> bytes) {
  Reader r(bytes);
  T value = decode<T>(r);
  if (r.remaining() != 0)
    throw ReadError("junk data left in buffer after lifting (count: " +
                    std::to_string(r.remaining()) + ")");
  return value;
}

// One value written into a new buffer of its size (counted first: a large
// value is then written once, without moving what was written so far).
template <class T>
TidewellCoreBuffer lower(const T& value) {
  SizeCounter size;
  encode(size, value);
  Writer w;
  w.reserve(size.size());
  encode(w, value);
  return w.release();
}

} // namespace tdw::ffi
