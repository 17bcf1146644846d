#pragma once

// The byte encoding of values inside the core's buffers, on the user
// interface's side: integers big-endian at their own width, a boolean as one
// byte (any non-zero byte reads as true), a real as its 64-bit pattern,
// strings and byte strings as a signed 32-bit length and the bytes, an
// optional as a tag byte 0/1 and the value, a list as a signed 32-bit count
// and the items, an enumeration as a signed 32-bit tag from 1 and its case's
// fields, a record as its fields in declared order.
//
// Reading raises BoundaryFault (BufferOverflow, UnexpectedOptionalTag,
// UnexpectedEnumCase); writing never fails. A negative length or count, and a
// value too long to encode, stop the process: a core that follows the
// encoding never sends the one, and the user interface never holds the other.

#include <bit>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "fatal.h"
#include "tidewell/errors.h"
#include "tidewell/frame_pixels.h"
#include "utf8.h"

namespace tdw::bindings {

// A read position over bytes that stay where they are.
class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::size_t remaining() const noexcept { return bytes_.size() - offset_; }

  // The next `count` bytes; BufferOverflow, with the offset unmoved, when
  // fewer remain.
  std::span<const std::uint8_t> take(std::size_t count) {
    if (count > remaining()) throw BoundaryFault(BoundaryFault::Kind::BufferOverflow);
    auto bytes = bytes_.subspan(offset_, count);
    offset_ += count;
    return bytes;
  }

  template <std::integral I>
  I read_int() {
    std::make_unsigned_t<I> bits = 0;
    for (std::uint8_t b : take(sizeof(I))) {
      if constexpr (sizeof(I) > 1) bits = static_cast<decltype(bits)>(bits << 8);
      bits = static_cast<decltype(bits)>(bits | b);
    }
    return static_cast<I>(bits);
  }

  // A signed 32-bit length or count.
  std::size_t read_length() {
    const auto length = read_int<std::int32_t>();
    if (length < 0) fatal("a buffer from the core holds a negative length or count");
    return static_cast<std::size_t>(length);
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t offset_ = 0;
};

// A growable byte array.
class ByteWriter {
 public:
  template <std::integral I>
  void put_int(I value) {
    auto bits = static_cast<std::make_unsigned_t<I>>(value);
    std::uint8_t bytes[sizeof(I)];
    for (std::size_t i = sizeof(I); i-- > 0;) {
      bytes[i] = static_cast<std::uint8_t>(bits & 0xFFu);
      if constexpr (sizeof(I) > 1) bits = static_cast<decltype(bits)>(bits >> 8);
    }
    put_bytes(bytes);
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

// Codec<T>::read takes one value, Codec<T>::write appends one. Records name
// their fields with Layout<R>; enumerations their number of cases with
// EnumCount<E> (record_layout.h).
template <class T>
struct Codec;

template <class R>
struct Layout;

template <class E>
struct EnumCount;

template <class T>
T decode(ByteReader& r) {
  return Codec<T>::read(r);
}

template <class T>
void encode(ByteWriter& w, const T& value) {
  Codec<T>::write(w, value);
}

template <>
struct Codec<bool> {
  static bool read(ByteReader& r) { return r.read_int<std::uint8_t>() != 0; }
  static void write(ByteWriter& w, bool value) { w.put_int<std::uint8_t>(value ? 1 : 0); }
};

template <std::integral I>
struct Codec<I> {
  static I read(ByteReader& r) { return r.read_int<I>(); }
  static void write(ByteWriter& w, I value) { w.put_int(value); }
};

template <>
struct Codec<double> {
  static double read(ByteReader& r) { return std::bit_cast<double>(r.read_int<std::uint64_t>()); }
  static void write(ByteWriter& w, double value) { w.put_int(std::bit_cast<std::uint64_t>(value)); }
};

template <>
struct Codec<std::string> {
  static std::string read(ByteReader& r) { return decode_utf8_lossy(r.take(r.read_length())); }
  static void write(ByteWriter& w, const std::string& value) {
    w.put_length(value.size());
    w.put_bytes({reinterpret_cast<const std::uint8_t*>(value.data()), value.size()});
  }
};

// Byte strings: pixels and cursor images.
template <>
struct Codec<std::vector<std::uint8_t>> {
  static std::vector<std::uint8_t> read(ByteReader& r) {
    auto bytes = r.take(r.read_length());
    return {bytes.begin(), bytes.end()};
  }
  static void write(ByteWriter& w, const std::vector<std::uint8_t>& value) {
    w.put_length(value.size());
    w.put_bytes(value);
  }
};

// A frame's pixels read from a buffer that is not handed over come out as a
// copy (the take_frame result keeps its buffer instead, see buffers.h).
template <>
struct Codec<FramePixels> {
  static FramePixels read(ByteReader& r) { return FramePixels(r.take(r.read_length())); }
  static void write(ByteWriter& w, const FramePixels& value) {
    w.put_length(value.size());
    w.put_bytes(value.bytes());
  }
};

template <class T>
struct Codec<std::vector<T>> {
  static std::vector<T> read(ByteReader& r) {
    const std::size_t count = r.read_length();
    std::vector<T> items;
    // Every item takes at least one byte, so a count beyond what remains
    // ends in BufferOverflow rather than in a huge reservation.
    items.reserve(std::min(count, r.remaining()));
    for (std::size_t i = 0; i < count; ++i) items.push_back(decode<T>(r));
    return items;
  }
  static void write(ByteWriter& w, const std::vector<T>& value) {
    w.put_length(value.size());
    for (const T& item : value) encode(w, item);
  }
};

template <class T>
struct Codec<std::optional<T>> {
  static std::optional<T> read(ByteReader& r) {
    switch (r.read_int<std::uint8_t>()) {
      case 0: return std::nullopt;
      case 1: return decode<T>(r);
      default: throw BoundaryFault(BoundaryFault::Kind::UnexpectedOptionalTag);
    }
  }
  static void write(ByteWriter& w, const std::optional<T>& value) {
    w.put_int<std::uint8_t>(value ? 1 : 0);
    if (value) encode(w, *value);
  }
};

// A case tag from 1; any other raises UnexpectedEnumCase before anything
// further is read.
inline std::size_t read_case(ByteReader& r, std::size_t count) {
  const auto tag = r.read_int<std::int32_t>();
  if (tag < 1 || static_cast<std::size_t>(tag) > count)
    throw BoundaryFault(BoundaryFault::Kind::UnexpectedEnumCase);
  return static_cast<std::size_t>(tag - 1);
}

template <class E>
  requires std::is_enum_v<E>
struct Codec<E> {
  static E read(ByteReader& r) {
    return static_cast<E>(read_case(r, static_cast<std::size_t>(EnumCount<E>::value)));
  }
  static void write(ByteWriter& w, E value) {
    w.put_int(static_cast<std::int32_t>(static_cast<std::int32_t>(value) + 1));
  }
};

template <class R>
concept HasLayout = requires { sizeof(Layout<R>); };

template <HasLayout R>
struct Codec<R> {
  static R read(ByteReader& r) {
    R value{};
    Layout<R>::each(value, [&r](auto& field) { field = decode<std::remove_cvref_t<decltype(field)>>(r); });
    return value;
  }
  static void write(ByteWriter& w, const R& value) {
    Layout<R>::each(value, [&w](const auto& field) { encode(w, field); });
  }
};

// A variant of records: its case tag, then the case's fields.
template <class... Cases>
struct Codec<std::variant<Cases...>> {
  using V = std::variant<Cases...>;

  static V read(ByteReader& r) {
    return read_case_value(r, read_case(r, sizeof...(Cases)), std::index_sequence_for<Cases...>{});
  }
  static void write(ByteWriter& w, const V& value) {
    w.put_int(static_cast<std::int32_t>(value.index() + 1));
    std::visit([&w](const auto& alternative) { encode(w, alternative); }, value);
  }

 private:
  template <std::size_t... I>
  static V read_case_value(ByteReader& r, std::size_t index, std::index_sequence<I...>) {
    V value;
    ((index == I ? (void)value.template emplace<I>(decode<std::variant_alternative_t<I, V>>(r))
                 : void()),
     ...);
    return value;
  }
};

} // namespace tdw::bindings
