#pragma once

// The byte encoding of values inside core API buffers: integers big-endian at
// their own width, booleans as one byte 0/1, reals as their 64-bit pattern,
// strings and byte strings as a signed 32-bit length and the bytes, optionals
// as a tag byte 0/1 and the value, lists as a signed 32-bit count and the
// elements, enumerations as a signed 32-bit variant number from 1 followed by
// the variant's fields, records as their fields in declared order. Nothing
// else: no header, no names, no lengths of records.

#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "tidewell_core.h"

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
// buffer without a copy.
class Writer {
 public:
  Writer() = default;
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
  ~Writer();

  void put_u8(std::uint8_t value);
  template <std::integral I>
  void put_int(I value) {
    using U = std::make_unsigned_t<I>;
    auto bits = static_cast<U>(value);
    std::uint8_t bytes[sizeof(I)];
    for (std::size_t i = sizeof(I); i-- > 0;) {
      bytes[i] = static_cast<std::uint8_t>(bits & 0xFFu);
      if constexpr (sizeof(I) > 1) bits = static_cast<U>(bits >> 8);
    }
    put_bytes(bytes);
  }
  // A length or count; one above 2^31 - 1 cannot be written (internal fault).
  void put_length(std::size_t count);
  void put_bytes(std::span<const std::uint8_t> bytes);

  std::size_t size() const { return len_; }
  // Hands the bytes over as a buffer; the writer is empty afterwards.
  TidewellCoreBuffer release();

 private:
  void grow(std::size_t extra);

  std::uint8_t* data_ = nullptr;
  std::size_t len_ = 0;
  std::size_t cap_ = 0;
};

// A read position over bytes that stay where they are.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::size_t remaining() const { return bytes_.size() - pos_; }
  // The next `count` bytes; fails with the short-data text.
  std::span<const std::uint8_t> take(std::size_t count);
  template <std::integral I>
  I get_int() {
    auto bytes = take(sizeof(I));
    std::make_unsigned_t<I> bits = 0;
    for (std::uint8_t b : bytes) {
      if constexpr (sizeof(I) > 1) bits = static_cast<decltype(bits)>(bits << 8);
      bits = static_cast<decltype(bits)>(bits | b);
    }
    return static_cast<I>(bits);
  }
  // A signed 32-bit length or count; a negative one fails.
  std::size_t get_length();

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

// Fails with the standard library's text unless `bytes` are valid UTF-8.
void check_utf8(std::span<const std::uint8_t> bytes);

// Codec<T>::write appends a value, Codec<T>::read takes one. Records declare
// their fields with Fields<T>, enumerations and variants their names with
// WireName<T>.
template <class T>
struct Codec;

template <class T>
struct Fields;

template <class T>
struct WireName;

// Number of cases of an enumeration at the core API.
template <class E>
struct EnumCount;

template <class T>
void encode(Writer& w, const T& value) {
  Codec<T>::write(w, value);
}

template <class T>
T decode(Reader& r) {
  return Codec<T>::read(r);
}

template <>
struct Codec<bool> {
  static void write(Writer& w, bool value) { w.put_u8(value ? 1 : 0); }
  static bool read(Reader& r) {
    const std::uint8_t byte = r.get_int<std::uint8_t>();
    if (byte > 1) throw ReadError("unexpected byte for Boolean");
    return byte == 1;
  }
};

template <std::integral I>
struct Codec<I> {
  static void write(Writer& w, I value) { w.put_int(value); }
  static I read(Reader& r) { return r.get_int<I>(); }
};

template <>
struct Codec<double> {
  static void write(Writer& w, double value) { w.put_int(std::bit_cast<std::uint64_t>(value)); }
  static double read(Reader& r) { return std::bit_cast<double>(r.get_int<std::uint64_t>()); }
};

template <>
struct Codec<std::string> {
  static void write(Writer& w, const std::string& value) {
    w.put_length(value.size());
    w.put_bytes({reinterpret_cast<const std::uint8_t*>(value.data()), value.size()});
  }
  static std::string read(Reader& r) {
    auto bytes = r.take(r.get_length());
    check_utf8(bytes);
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
  }
};

// Byte strings (pixels, cursor images). Same layout as a list of 8-bit
// values, read in one piece.
template <>
struct Codec<std::vector<std::uint8_t>> {
  static void write(Writer& w, const std::vector<std::uint8_t>& value) {
    w.put_length(value.size());
    w.put_bytes(value);
  }
  static std::vector<std::uint8_t> read(Reader& r) {
    auto bytes = r.take(r.get_length());
    return {bytes.begin(), bytes.end()};
  }
};

template <class T>
struct Codec<std::vector<T>> {
  static void write(Writer& w, const std::vector<T>& value) {
    w.put_length(value.size());
    for (const T& item : value) encode(w, item);
  }
  static std::vector<T> read(Reader& r) {
    const std::size_t count = r.get_length();
    std::vector<T> items;
    // Every element takes at least one byte: a count beyond what remains
    // ends in the short-data failure, never in a huge reservation.
    items.reserve(std::min(count, r.remaining()));
    for (std::size_t i = 0; i < count; ++i) items.push_back(decode<T>(r));
    return items;
  }
};

template <class T>
struct Codec<std::optional<T>> {
  static void write(Writer& w, const std::optional<T>& value) {
    w.put_u8(value ? 1 : 0);
    if (value) encode(w, *value);
  }
  static std::optional<T> read(Reader& r) {
    switch (r.get_int<std::uint8_t>()) {
      case 0: return std::nullopt;
      case 1: return decode<T>(r);
      default: throw ReadError("unexpected tag byte for Option");
    }
  }
};

[[noreturn]] void throw_bad_variant(std::string_view type, std::int32_t number);

template <class E>
  requires std::is_enum_v<E>
struct Codec<E> {
  static void write(Writer& w, E value) {
    w.put_int(static_cast<std::int32_t>(static_cast<std::int32_t>(value) + 1));
  }
  static E read(Reader& r) {
    const auto number = r.get_int<std::int32_t>();
    if (number < 1 || number > EnumCount<E>::value) throw_bad_variant(WireName<E>::value, number);
    return static_cast<E>(number - 1);
  }
};

template <class R>
concept Record = requires { sizeof(Fields<R>); };

template <Record R>
struct Codec<R> {
  static void write(Writer& w, const R& value) {
    Fields<R>::each(value, [&w](const auto& field) { encode(w, field); });
  }
  static R read(Reader& r) {
    R value{};
    Fields<R>::each(value, [&r](auto& field) { field = decode<std::remove_cvref_t<decltype(field)>>(r); });
    return value;
  }
};

// A variant of records: the alternative's number from 1, then its fields.
template <class... Alts>
struct Codec<std::variant<Alts...>> {
  using V = std::variant<Alts...>;

  static void write(Writer& w, const V& value) {
    w.put_int(static_cast<std::int32_t>(value.index() + 1));
    std::visit([&w](const auto& alt) { encode(w, alt); }, value);
  }
  static V read(Reader& r) {
    const auto number = r.get_int<std::int32_t>();
    if (number < 1 || number > static_cast<std::int32_t>(sizeof...(Alts)))
      throw_bad_variant(WireName<V>::value, number);
    return read_alt(r, static_cast<std::size_t>(number - 1), std::index_sequence_for<Alts...>{});
  }

 private:
  template <std::size_t... I>
  static V read_alt(Reader& r, std::size_t index, std::index_sequence<I...>) {
    V value;
    ((index == I ? (void)value.template emplace<I>(decode<std::variant_alternative_t<I, V>>(r))
                 : void()),
     ...);
    return value;
  }
};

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

// One value written into a new buffer.
template <class T>
TidewellCoreBuffer lower(const T& value) {
  Writer w;
  encode(w, value);
  return w.release();
}

} // namespace tdw::ffi
