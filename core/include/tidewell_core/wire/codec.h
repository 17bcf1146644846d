#pragma once

// The byte encoding of values inside the core API's buffers, one codec for
// the core and the bindings: integers big-endian at their own width, a
// boolean as one byte, a real as its 64-bit pattern, strings and byte strings
// as a signed 32-bit length and the bytes, an optional as a tag byte 0/1 and
// the value, a list as a signed 32-bit count and the elements, an enumeration
// as a signed 32-bit variant number from 1 followed by the variant's fields,
// a record as its fields in declared order (fields.h). Nothing else: no
// header, no names, no lengths of records.
//
// Writing appends to any writer with put_bytes(span) and put_length(count).
// Reading goes through Reader<Policy>; what a value that cannot be read does
// (which error, or whether a boolean byte other than 0 and 1 counts) is the
// policy's, since the two sides answer such bytes differently.

#include <algorithm>
#include <array>
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace tdw::wire {

// The big-endian bytes of an integer at its own width.
template <std::integral I>
std::array<std::uint8_t, sizeof(I)> big_endian(I value) {
  using U = std::make_unsigned_t<I>;
  auto bits = static_cast<U>(value);
  std::array<std::uint8_t, sizeof(I)> bytes{};
  for (std::size_t i = sizeof(I); i-- > 0;) {
    bytes[i] = static_cast<std::uint8_t>(bits & 0xFFu);
    if constexpr (sizeof(I) > 1) bits = static_cast<U>(bits >> 8);
  }
  return bytes;
}

// A read position over bytes that stay where they are. The policy answers
// what the bytes cannot give:
//   [[noreturn]] static void short_data(std::size_t remaining, std::size_t wanted);
//   [[noreturn]] static void negative_length();
//   static bool boolean(std::uint8_t byte);
//   static std::string text(std::span<const std::uint8_t> bytes);
//   static void text_into(std::span<const std::uint8_t> bytes, std::string& out);  (optional)
//   [[noreturn]] static void bad_option_tag();
//   [[noreturn]] static void bad_case(std::string_view type, std::int32_t number);
//   static std::size_t reservation(std::size_t count, std::size_t remaining,
//                                  std::size_t encoded_min, std::size_t in_memory);
// The last one says how many elements a list read next may reserve room for
// at once: its count is only a claim, each element takes at least
// `encoded_min` of the `remaining` bytes and `in_memory` bytes once read.
template <class Policy>
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) noexcept : bytes_(bytes) {}

  std::size_t remaining() const noexcept { return bytes_.size() - pos_; }

  // The next `count` bytes; the position stays where it is when fewer remain.
  std::span<const std::uint8_t> take(std::size_t count) {
    if (count > remaining()) Policy::short_data(remaining(), count);
    auto bytes = bytes_.subspan(pos_, count);
    pos_ += count;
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
    if (length < 0) Policy::negative_length();
    return static_cast<std::size_t>(length);
  }

  // Room to reserve for a list of `count` elements that follows.
  std::size_t reservation(std::size_t count, std::size_t encoded_min, std::size_t in_memory) const {
    return Policy::reservation(count, remaining(), encoded_min, in_memory);
  }

  bool read_bool() { return Policy::boolean(read_int<std::uint8_t>()); }
  std::string read_text() { return Policy::text(take(read_length())); }
  // A text read over `out`, in the storage it has where the policy can.
  void read_text_into(std::string& out) {
    const auto bytes = take(read_length());
    if constexpr (requires { Policy::text_into(bytes, out); }) {
      Policy::text_into(bytes, out);
    } else {
      out = Policy::text(bytes);
    }
  }
  [[noreturn]] void fail_option_tag() const { Policy::bad_option_tag(); }
  [[noreturn]] void fail_case(std::string_view type, std::int32_t number) const {
    Policy::bad_case(type, number);
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

// Codec<T>::write appends a value, Codec<T>::read takes one. Records name
// their fields with Fields<T>, enumerations their number of cases with
// EnumCount<T>, enumerations and variants their names with WireName<T>
// (fields.h).
template <class T>
struct Codec;

template <class T>
struct Fields;

template <class E>
struct EnumCount;

template <class T>
struct WireName;

template <class T, class R>
T decode(R& r) {
  return Codec<T>::read(r);
}

// Reads a value over `value`: records field by field, lists element by
// element over the elements they hold (then appended or cut off), texts and
// present optional values in the storage they have, anything else by
// assignment. A value read over again thus reuses what it holds.
template <class T, class R>
void decode_into(R& r, T& value) {
  if constexpr (requires { Codec<T>::read_into(r, value); }) {
    Codec<T>::read_into(r, value);
  } else {
    value = Codec<T>::read(r);
  }
}

template <class W, class T>
void encode(W& w, const T& value) {
  Codec<T>::write(w, value);
}

template <class R>
concept Record = requires { sizeof(Fields<R>); };

// The fewest bytes that encode a value of T.
template <class T>
struct MinSize {
  static std::size_t value() {
    if constexpr (std::is_same_v<T, bool>) {
      return 1;
    } else if constexpr (std::is_enum_v<T>) {
      return 4;
    } else if constexpr (std::is_arithmetic_v<T>) {
      return sizeof(T);
    } else {
      static_assert(Record<T>, "no encoding for this type");
      static const std::size_t size = [] {
        T value{};
        std::size_t sum = 0;
        Fields<T>::each(value, [&sum](const auto& field) {
          sum += MinSize<std::remove_cvref_t<decltype(field)>>::value();
        });
        return sum;
      }();
      return size;
    }
  }
};
template <>
struct MinSize<std::string> {
  static std::size_t value() { return 4; }
};
template <class T>
struct MinSize<std::vector<T>> {
  static std::size_t value() { return 4; }
};
template <class T>
struct MinSize<std::optional<T>> {
  static std::size_t value() { return 1; }
};
template <class... Alts>
struct MinSize<std::variant<Alts...>> {
  static std::size_t value() { return 4 + std::min({MinSize<Alts>::value()...}); }
};

// Passes over one value without reading it: lengths, counts, option tags and
// case numbers are checked as reading checks them, the bytes of texts and
// scalars are not (a reader that reads the value later checks them). Finds
// where a value ends, so that the values of a long list can be read side by
// side.
template <class T>
struct Skip {
  template <class R>
  static void over(R& r) {
    if constexpr (std::is_enum_v<T>) {
      r.take(4);
    } else if constexpr (std::is_arithmetic_v<T>) {
      r.take(sizeof(T));
    } else {
      static_assert(Record<T>, "no encoding for this type");
      static const T shape{};
      Fields<T>::each(shape, [&r](const auto& field) { Skip<std::remove_cvref_t<decltype(field)>>::over(r); });
    }
  }
};
template <>
struct Skip<std::string> {
  template <class R>
  static void over(R& r) {
    r.take(r.read_length());
  }
};
template <class T>
struct Skip<std::vector<T>> {
  template <class R>
  static void over(R& r) {
    const std::size_t count = r.read_length();
    if constexpr (std::is_same_v<T, std::uint8_t>) {
      r.take(count);
    } else {
      for (std::size_t i = 0; i < count; ++i) Skip<T>::over(r);
    }
  }
};
template <class T>
struct Skip<std::optional<T>> {
  template <class R>
  static void over(R& r) {
    switch (r.template read_int<std::uint8_t>()) {
      case 0: return;
      case 1: Skip<T>::over(r); return;
      default: r.fail_option_tag();
    }
  }
};
template <class... Alts>
struct Skip<std::variant<Alts...>> {
  template <class R>
  static void over(R& r) {
    const auto number = r.template read_int<std::int32_t>();
    if (number < 1 || number > static_cast<std::int32_t>(sizeof...(Alts)))
      r.fail_case(WireName<std::variant<Alts...>>::value, number);
    std::size_t index = 0;
    ((index++ == static_cast<std::size_t>(number - 1) ? Skip<Alts>::over(r) : void()), ...);
  }
};

template <>
struct Codec<bool> {
  template <class W>
  static void write(W& w, bool value) {
    const std::uint8_t byte = value ? 1 : 0;
    w.put_bytes(std::span<const std::uint8_t>(&byte, 1));
  }
  template <class R>
  static bool read(R& r) {
    return r.read_bool();
  }
};

template <std::integral I>
struct Codec<I> {
  template <class W>
  static void write(W& w, I value) {
    w.put_bytes(big_endian(value));
  }
  template <class R>
  static I read(R& r) {
    return r.template read_int<I>();
  }
};

template <>
struct Codec<double> {
  template <class W>
  static void write(W& w, double value) {
    w.put_bytes(big_endian(std::bit_cast<std::uint64_t>(value)));
  }
  template <class R>
  static double read(R& r) {
    return std::bit_cast<double>(r.template read_int<std::uint64_t>());
  }
};

template <>
struct Codec<std::string> {
  template <class W>
  static void write(W& w, const std::string& value) {
    w.put_length(value.size());
    w.put_bytes({reinterpret_cast<const std::uint8_t*>(value.data()), value.size()});
  }
  template <class R>
  static std::string read(R& r) {
    return r.read_text();
  }
  template <class R>
  static void read_into(R& r, std::string& value) {
    r.read_text_into(value);
  }
};

// Byte strings (pixels, cursor images): the layout of a list of 8-bit
// values, read in one piece.
template <>
struct Codec<std::vector<std::uint8_t>> {
  template <class W>
  static void write(W& w, const std::vector<std::uint8_t>& value) {
    w.put_length(value.size());
    w.put_bytes(value);
  }
  template <class R>
  static std::vector<std::uint8_t> read(R& r) {
    auto bytes = r.take(r.read_length());
    return {bytes.begin(), bytes.end()};
  }
};

template <class T>
struct Codec<std::vector<T>> {
  template <class W>
  static void write(W& w, const std::vector<T>& value) {
    w.put_length(value.size());
    for (const T& item : value) encode(w, item);
  }
  template <class R>
  static std::vector<T> read(R& r) {
    std::vector<T> items;
    read_into(r, items);
    return items;
  }
  // Each element is read where it stays: over the ones the list holds, then
  // appended; those beyond the count are dropped.
  template <class R>
  static void read_into(R& r, std::vector<T>& items) {
    const std::size_t count = r.read_length();
    const std::size_t over = std::min(count, items.size());
    for (std::size_t i = 0; i < over; ++i) decode_into(r, items[i]);
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(over), items.end());
    // A count beyond what the bytes hold ends in the short-data failure.
    items.reserve(over + r.reservation(count - over, std::max<std::size_t>(MinSize<T>::value(), 1), sizeof(T)));
    for (std::size_t i = over; i < count; ++i) decode_into(r, items.emplace_back());
  }
};

template <class T>
struct Codec<std::optional<T>> {
  template <class W>
  static void write(W& w, const std::optional<T>& value) {
    Codec<bool>::write(w, value.has_value());
    if (value) encode(w, *value);
  }
  template <class R>
  static std::optional<T> read(R& r) {
    switch (r.template read_int<std::uint8_t>()) {
      case 0: return std::nullopt;
      case 1: return decode<T>(r);
      default: r.fail_option_tag();
    }
  }
  template <class R>
  static void read_into(R& r, std::optional<T>& value) {
    switch (r.template read_int<std::uint8_t>()) {
      case 0: value.reset(); return;
      case 1:
        if (value) {
          decode_into(r, *value);
        } else {
          value.emplace(decode<T>(r));
        }
        return;
      default: r.fail_option_tag();
    }
  }
};

template <class E>
  requires std::is_enum_v<E>
struct Codec<E> {
  template <class W>
  static void write(W& w, E value) {
    w.put_bytes(big_endian(static_cast<std::int32_t>(static_cast<std::int32_t>(value) + 1)));
  }
  template <class R>
  static E read(R& r) {
    const auto number = r.template read_int<std::int32_t>();
    if (number < 1 || number > EnumCount<E>::value) r.fail_case(WireName<E>::value, number);
    return static_cast<E>(number - 1);
  }
};

template <Record T>
struct Codec<T> {
  template <class W>
  static void write(W& w, const T& value) {
    Fields<T>::each(value, [&w](const auto& field) { encode(w, field); });
  }
  template <class R>
  static T read(R& r) {
    T value{};
    read_into(r, value);
    return value;
  }
  // Every field is read over, so nothing of the value before remains.
  template <class R>
  static void read_into(R& r, T& value) {
    Fields<T>::each(value, [&r](auto& field) { decode_into(r, field); });
  }
};

// A variant of records: the alternative's number from 1, then its fields.
template <class... Alts>
struct Codec<std::variant<Alts...>> {
  using V = std::variant<Alts...>;

  template <class W>
  static void write(W& w, const V& value) {
    w.put_bytes(big_endian(static_cast<std::int32_t>(value.index() + 1)));
    std::visit([&w](const auto& alt) { encode(w, alt); }, value);
  }
  template <class R>
  static V read(R& r) {
    const auto number = r.template read_int<std::int32_t>();
    if (number < 1 || number > static_cast<std::int32_t>(sizeof...(Alts)))
      r.fail_case(WireName<V>::value, number);
    return read_alt(r, static_cast<std::size_t>(number - 1), std::index_sequence_for<Alts...>{});
  }

 private:
  template <class R, std::size_t... I>
  static V read_alt(R& r, std::size_t index, std::index_sequence<I...>) {
    V value;
    ((index == I ? (void)value.template emplace<I>(decode<std::variant_alternative_t<I, V>>(r))
                 : void()),
     ...);
    return value;
  }
};

} // namespace tdw::wire
