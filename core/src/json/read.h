#pragma once

// Typed reading of a parsed JSON document into records, with the error texts
// and places of a strict streaming reader:
//
//   missing field `{}`                     duplicate field `{}`
//   unknown variant `{}`, expected {}      invalid type: {}, expected {}
//   invalid value: {}, expected {}         invalid length {}, expected {}
//
// each followed by " at line {} column {}". Records are described by a table of
// fields (RecordLayout); lists, maps, optional values, enumerations and variants
// by the helpers below. All of them throw json::Error; json::read() catches it.
//
// Example:
//   struct Pair { std::string name; std::uint16_t port = 0; };
//   constexpr json::Field<Pair> kPairFields[] = {
//       {"name", [](json::Value v, Pair& p) { p.name = json::read_string(v); }, true},
//       {"port", [](json::Value v, Pair& p) { p.port = json::read_uint<std::uint16_t>(v); }},
//   };
//   constexpr json::RecordLayout<Pair> kPair{"struct Pair", kPairFields};
//   json::Result<Pair> r = json::read(text, [](json::Value v) { return json::read_record(v, kPair); });

#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "json/document.h"
#include "json/error.h"

namespace tdw::json {

// ---- Outcome of json::read -------------------------------------------------

template <class T>
class Result {
public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const noexcept { return v_.index() == 0; }
  explicit operator bool() const noexcept { return ok(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const Error& error() const { return std::get<1>(v_); }

private:
  std::variant<T, Error> v_;
};

// Parse `text` and hand its top-level value to `reader`; whatever the reader
// returns is the result. A syntax error that the reader did not run into, or
// characters after the top-level value, fail the read after the reader is
// done, so the first problem in text order wins.
template <class F>
auto read(std::string_view text, F&& reader) -> Result<std::invoke_result_t<F&, Value>> {
  using T = std::invoke_result_t<F&, Value>;
  Document doc = Document::parse(text);
  try {
    T value = reader(doc.root());
    doc.finish();
    return Result<T>(std::move(value));
  } catch (Error& e) {
    return Result<T>(std::move(e));
  }
}

// ---- Scalars ----------------------------------------------------------------

// A JSON string ("a string").
std::string read_string(Value v);
std::string_view read_string_view(Value v);
// true or false ("a boolean").
bool read_bool(Value v);
// A whole number in range; a negative or too large whole number is an invalid
// value, a fraction, exponent or -0 an invalid type. Expected: "u8", "u16",
// "u32", "u64".
std::uint64_t read_uint_in(Value v, std::uint64_t max, std::string_view expected);

template <class U>
U read_uint(Value v) {
  static_assert(std::is_unsigned_v<U> && !std::is_same_v<U, bool>);
  constexpr std::string_view name = sizeof(U) == 1   ? "u8"
                                    : sizeof(U) == 2 ? "u16"
                                    : sizeof(U) == 4 ? "u32"
                                                     : "u64";
  return static_cast<U>(read_uint_in(v, std::numeric_limits<U>::max(), name));
}

// ---- Optional values ----------------------------------------------------------

// null gives none; anything else is read by `read_one`.
template <class F>
auto read_optional(Value v, F&& read_one) -> std::optional<std::invoke_result_t<F&, Value>> {
  if (v.is_null()) return std::nullopt;
  return read_one(v);
}

// ---- Lists and maps -----------------------------------------------------------

namespace detail {
// Where a streaming reader stands after ending a list or map, having consumed
// the text up to `cursor`.
std::size_t end_of_list_cursor(const Document& doc, std::size_t cursor);
std::size_t end_of_map_cursor(const Document& doc, std::size_t cursor);
// Run `body`; give a deferred error the place `end_cursor` finds for it.
template <class F>
void finishing(const Document& doc, std::size_t (*end_cursor)(const Document&, std::size_t), F&& body);
} // namespace detail

// A JSON array ("a sequence"); `each` is called with every element in order.
template <class F>
void read_array(Value v, F&& each) {
  if (v.kind() != Kind::Array) v.fail_invalid_type("a sequence");
  detail::finishing(v.document(), detail::end_of_list_cursor, [&] {
    ArrayCursor c(v);
    while (c.next()) each(c.value());
  });
}

// The most records that a list or map of them from outside may hold: far
// above any real tailnet, and a bound on what a hostile answer can make the
// reader build ("{}" for each of millions of records).
inline constexpr std::size_t kMaxRecords = 100'000;

// Fails with "invalid length {size}, expected at most {max} {what}" when the
// array or object holds more than `max` elements or members, before any of
// them is read.
void check_size(Value v, std::size_t max, std::string_view what);

template <class F>
auto read_vector(Value v, F&& read_one, std::size_t max_items = std::numeric_limits<std::size_t>::max())
    -> std::vector<std::invoke_result_t<F&, Value>> {
  std::vector<std::invoke_result_t<F&, Value>> out;
  if (v.kind() == Kind::Array) {
    check_size(v, max_items, "elements");
    out.reserve(v.size());
  }
  read_array(v, [&](Value e) { out.push_back(read_one(e)); });
  return out;
}

// The same, each element read by `read_one(value, element)` into an element
// fresh from T's default constructor at the list's end: a large record is
// built where it stays instead of moved there.
template <class T, class F>
std::vector<T> read_vector_in_place(Value v, F&& read_one,
                                    std::size_t max_items = std::numeric_limits<std::size_t>::max()) {
  std::vector<T> out;
  if (v.kind() == Kind::Array) {
    check_size(v, max_items, "elements");
    out.reserve(v.size());
  }
  read_array(v, [&](Value e) { read_one(e, out.emplace_back()); });
  return out;
}

// A JSON object read as a map ("a map"); `each` is called with every member in
// text order (a repeated key is passed again: the caller decides; the maps of
// this code base keep the later value).
template <class F>
void read_object(Value v, F&& each) {
  if (v.kind() != Kind::Object) v.fail_invalid_type("a map");
  detail::finishing(v.document(), detail::end_of_map_cursor, [&] {
    ObjectCursor c(v);
    while (c.next()) each(c.key(), c.value());
  });
}

// An ordered map from text keys; a repeated key keeps the later value. At
// most `max_members` members (see check_size).
template <class F>
auto read_map(Value v, F&& read_one, std::size_t max_members = std::numeric_limits<std::size_t>::max())
    -> std::map<std::string, std::invoke_result_t<F&, Value>, std::less<>> {
  std::map<std::string, std::invoke_result_t<F&, Value>, std::less<>> out;
  if (v.kind() == Kind::Object) check_size(v, max_members, "members");
  // Members usually come in key order (Go writes its maps sorted): each is
  // tried at the end first, and goes where it belongs when it is not.
  read_object(v, [&](std::string_view key, Value value) {
    out.insert_or_assign(out.end(), std::string(key), read_one(value));
  });
  return out;
}

// ---- Enumerations and variants --------------------------------------------------

// A unit enumeration written as one of `names` (exact text); returns the index
// of the name. Also accepted: an object whose one member has such a name as its
// key and null as its value. A string with another text fails with "unknown
// variant `{}`, expected one of `a`, `b`, …"; any other value with "expected
// value".
std::size_t read_enum(Value v, std::span<const std::string_view> names);

// A variant with fields, written as an object with exactly one member whose key
// is one of `names` and whose value holds the variant's fields; `read_body` is
// called with the index of the name and that value and returns the result. A
// bare string naming a variant fails with "invalid type: unit variant, expected
// struct variant".
template <class F>
auto read_variant(Value v, std::span<const std::string_view> names, F&& read_body)
    -> std::invoke_result_t<F&, std::size_t, Value>;

// "one of `a`, `b`, `c`" ("`a`" for one name, "`a` or `b`" for two).
std::string one_of(std::span<const std::string_view> names);

// ---- Records ---------------------------------------------------------------------

// One field of a record: its key, how to read its value into the record, and
// whether a missing key fails the read ("missing field `{}`"); a field that is
// not required keeps what the record held before reading (its default).
template <class T>
struct Field {
  std::string_view key;
  void (*read)(Value, T&);
  bool required = false;
};

// A record: the name that errors use for it ("struct Settings") and its fields
// in declared order (at most 64).
template <class T>
struct RecordLayout {
  std::string_view name;
  std::span<const Field<T>> fields;
};

namespace detail {
struct FieldKey {
  std::string_view key;
  bool required;
};
// Reads the record's object or array form and calls `read_field(ctx, index,
// value)` for every field present. Shared by all records.
void read_record_fields(Value v, std::string_view name, std::span<const FieldKey> keys,
                        void (*read_field)(void* ctx, std::size_t index, Value v), void* ctx);
} // namespace detail

// Read a record into `out`, which holds the defaults of missing fields:
// - object form: keys in any order; unknown keys are skipped with their value;
//   a field's key twice fails with "duplicate field `{}`"; then the first
//   missing required key in table order fails with "missing field `{}`" at the
//   closing brace;
// - array form: the values in table order; a shorter array leaves the trailing
//   fields at their defaults, unless one of them is required: "invalid length
//   {found}, expected {name} with {n} elements"; a longer array fails with
//   "trailing characters";
// - anything else: "invalid type: {found}, expected {name}".
template <class T>
void read_record_into(Value v, const RecordLayout<T>& layout, T& out);

// The same, returning the record; `initial` holds the defaults.
template <class T>
T read_record(Value v, const RecordLayout<T>& layout, T initial) {
  read_record_into(v, layout, initial);
  return initial;
}

// The same with the defaults of T{}, built where the caller keeps it.
template <class T>
T read_record(Value v, const RecordLayout<T>& layout) {
  T out{};
  read_record_into(v, layout, out);
  return out;
}

// ---- Implementation of the templates above ---------------------------------------

namespace detail {

template <class F>
void finishing(const Document& doc, std::size_t (*end_cursor)(const Document&, std::size_t), F&& body) {
  try {
    body();
  } catch (Error& e) {
    if (!e.positioned()) {
      const Position p = doc.position_after(end_cursor(doc, e.cursor()));
      e.set_position(p.line, p.column);
    }
    throw;
  }
}

// For read_variant: the chosen variant and its body, or the reason to fail.
struct VariantPick {
  std::size_t index;
  Value body;
};
VariantPick pick_variant(Value v, std::span<const std::string_view> names);
void end_variant(Value v, Value body);

template <class T>
struct RecordContext {
  const RecordLayout<T>* layout;
  T* out;
};

} // namespace detail

template <class F>
auto read_variant(Value v, std::span<const std::string_view> names, F&& read_body)
    -> std::invoke_result_t<F&, std::size_t, Value> {
  detail::VariantPick pick = detail::pick_variant(v, names);
  auto result = read_body(pick.index, pick.body);
  detail::end_variant(v, pick.body);
  return result;
}

template <class T>
void read_record_into(Value v, const RecordLayout<T>& layout, T& out) {
  constexpr std::size_t kMaxFields = 64;
  detail::FieldKey keys[kMaxFields];
  const std::size_t n = layout.fields.size() < kMaxFields ? layout.fields.size() : kMaxFields;
  for (std::size_t i = 0; i < n; ++i) keys[i] = {layout.fields[i].key, layout.fields[i].required};
  detail::RecordContext<T> ctx{&layout, &out};
  detail::read_record_fields(
      v, layout.name, std::span<const detail::FieldKey>(keys, n),
      [](void* c, std::size_t index, Value field) {
        auto* rc = static_cast<detail::RecordContext<T>*>(c);
        rc->layout->fields[index].read(field, *rc->out);
      },
      &ctx);
}

} // namespace tdw::json
