/*
 * Reads scalars, enumerations, variants and records out of a parsed Document with the messages and
 * places of a streaming reader. Record reading is type-erased: read_record_into turns a layout
 * into FieldKey entries and a callback, and read_record_fields picks the object or array path.
 * Errors whose place depends on what follows are thrown deferred with a byte cursor.
 * detail::finishing, wrapped around a list, map or record, turns that cursor into a line and
 * column through end_of_list_cursor or end_of_map_cursor.
 */
#include "json/read.h"

#include <initializer_list>
#include <optional>

namespace tdw::json {

namespace {

// Returned by find_name when no name matches; as the largest size_t it cannot be the index of any
// element.
constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);

std::string cat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view p : parts) out.append(p);
  return out;
}

std::size_t find_name(std::span<const std::string_view> names, std::string_view name) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return i;
  }
  return kNotFound;
}

std::string unknown_variant(std::string_view found, std::span<const std::string_view> names) {
  if (names.empty()) return cat({"unknown variant `", found, "`, there are no variants"});
  return cat({"unknown variant `", found, "`, expected ", one_of(names)});
}

// Fail at the byte at `offset`, which a streaming reader looked at and rejected.
[[noreturn]] void fail_at_byte(const Document& doc, std::string message, std::size_t offset) {
  // Counting the rejected byte as consumed makes position_after report that byte's own column; the
  // min keeps an offset at the end of the text from reaching past it.
  doc.fail_after(std::move(message), std::min(doc.text().size(), offset + 1));
}

// The one member of a variant written as an object: its name's index and value.
detail::VariantPick pick_in_object(Value v, std::span<const std::string_view> names) {
  const Document& doc = v.document();
  const std::string_view text = doc.text();
  if (v.size() == 0) {
    // Where the variant's name should stand.
    const std::size_t i = doc.skip_whitespace(v.start() + 1);
    if (i >= text.size()) doc.fail_after("EOF while parsing a value", text.size());
    if (text[i] == '"') v.check_complete();  // the name itself is broken
    fail_at_byte(doc, "expected value", i);
  }
  // Only the first member is taken; a second one is caught later, when end_variant expects the
  // closing brace right after this member's value.
  ObjectCursor c(v);
  c.next();
  const std::size_t index = find_name(names, c.key());
  if (index == kNotFound) c.key_value().fail(unknown_variant(c.key(), names));
  return {index, c.value()};
}

void read_record_object(Value v, std::span<const detail::FieldKey> keys,
                        void (*read_field)(void*, std::size_t, Value), void* ctx) {
  ObjectCursor c(v);
  // One bit per field index, so a layout can hold at most 64 fields.
  std::uint64_t seen = 0;
  std::optional<Value> last;
  // Answers list their keys in about the order of the fields: the search
  // starts after the field found last (keys are unique in a layout, so the
  // order of the search does not change what it finds).
  std::size_t next = 0;
  while (c.next()) {
    const std::string_view key = c.key();
    std::size_t index = kNotFound;
    // Wraps around the table once: with three keys and next at 2, the order tried is 2, 0, 1.
    for (std::size_t n = 0, i = next; n < keys.size(); ++n, i = i + 1 == keys.size() ? 0 : i + 1) {
      if (keys[i].key == key) {
        index = i;
        next = i + 1 == keys.size() ? 0 : i + 1;
        break;
      }
    }
    if (index == kNotFound) {
      // An unknown key's value is still checked, so a syntax error inside it fails at its own
      // place.
      c.value().check_complete();
    } else {
      const std::uint64_t bit = std::uint64_t{1} << index;
      // Deferred to the end of the repeated member; finishing places it using end_of_map_cursor.
      if (seen & bit) throw Error::deferred(cat({"duplicate field `", key, "`"}), c.key_value().end());
      seen |= bit;
      read_field(ctx, index, c.value());
    }
    last = c.value();
  }
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i].required && !(seen & (std::uint64_t{1} << i))) {
      throw Error::deferred(cat({"missing field `", keys[i].key, "`"}), last ? last->end() : v.start() + 1);
    }
  }
}

void read_record_array(Value v, std::string_view name, std::span<const detail::FieldKey> keys,
                       void (*read_field)(void*, std::size_t, Value), void* ctx) {
  const Document& doc = v.document();
  ArrayCursor c(v);
  std::optional<Value> last;
  bool exhausted = false;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // Once the array runs out, exhausted stops further calls to next, and each later field is only
    // checked for being required.
    if (!exhausted && c.next()) {
      read_field(ctx, i, c.value());
      last = c.value();
      continue;
    }
    exhausted = true;
    if (keys[i].required) {
      const std::size_t n = keys.size();
      // i counts the fields read so far: two required fields and the array [7] give "invalid
      // length 1, expected struct Pair with 2 elements".
      throw Error::deferred(cat({"invalid length ", std::to_string(i), ", expected ", name, " with ", std::to_string(n),
                                 n == 1 ? " element" : " elements"}),
                            last ? last->end() : v.start() + 1);
    }
  }
  if (exhausted) return;
  bool more = false;
  try {
    more = c.next();
  } catch (const Error&) {
    more = true;  // whatever follows the last field is reported as the reader sees it below
  }
  if (!more) return;
  // Values beyond the last field, as a streaming reader meets them when it
  // expects the closing bracket.
  const std::string_view text = doc.text();
  // The text after the last value is scanned again to choose the streaming reader's message. For
  // "[1,2,]" read as two fields, the comma is followed by a closing bracket, which gives "trailing
  // comma" at that bracket.
  const std::size_t i = doc.skip_whitespace(last ? last->end() : v.start() + 1);
  if (i >= text.size()) doc.fail_after("EOF while parsing a list", text.size());
  if (text[i] == ']') return;
  if (text[i] == ',') {
    const std::size_t j = doc.skip_whitespace(i + 1);
    fail_at_byte(doc, j < text.size() && text[j] == ']' ? "trailing comma" : "trailing characters", j);
  }
  fail_at_byte(doc, "trailing characters", i);
}

} // namespace

std::string_view read_string_view(Value v) {
  if (v.kind() != Kind::String) v.fail_invalid_type("a string");
  return v.get_string();
}

std::string read_string(Value v) { return std::string(read_string_view(v)); }

bool read_bool(Value v) {
  if (v.kind() != Kind::Bool) v.fail_invalid_type("a boolean");
  return v.get_bool();
}

// Example: read_uint<std::uint8_t> on 300 finds a UInt above the max of 255 and fails as an
// invalid value, expected "u8"; a string fails as an invalid type.
std::uint64_t read_uint_in(Value v, std::uint64_t max, std::string_view expected) {
  switch (v.kind()) {
  case Kind::UInt:
    if (v.get_uint() > max) v.fail_invalid_value(expected);
    return v.get_uint();
  case Kind::NegInt: v.fail_invalid_value(expected);
  default: v.fail_invalid_type(expected);
  }
}

void check_size(Value v, std::size_t max, std::string_view what) {
  // Example: 100001 records against kMaxRecords give "invalid length 100001, expected at most
  // 100000 elements".
  if (v.size() <= max) return;
  v.fail(cat({"invalid length ", std::to_string(v.size()), ", expected at most ", std::to_string(max), " ",
              what}));
}

std::string one_of(std::span<const std::string_view> names) {
  if (names.size() == 1) return cat({"`", names[0], "`"});
  if (names.size() == 2) return cat({"`", names[0], "` or `", names[1], "`"});
  std::string out = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i != 0) out += ", ";
    out += "`";
    out += names[i];
    out += "`";
  }
  return out;
}

std::size_t read_enum(Value v, std::span<const std::string_view> names) {
  const Document& doc = v.document();
  const std::string_view text = doc.text();
  const std::size_t s = v.start();
  if (s >= text.size()) v.kind();  // the text ended where the value should be
  // A string names the variant directly; an unknown text fails at the string itself.
  if (text[s] == '"') {
    const std::string_view found = read_string_view(v);
    const std::size_t index = find_name(names, found);
    if (index == kNotFound) v.fail(unknown_variant(found, names));
    return index;
  }
  if (text[s] == '{') {
    const detail::VariantPick pick = pick_in_object(v, names);
    // In object form, the member's value must be null, as for a unit variant written with its name
    // as the key.
    if (pick.body.kind() != Kind::Null) pick.body.fail_invalid_type("unit");
    detail::end_variant(v, pick.body);
    return pick.index;
  }
  fail_at_byte(doc, "expected value", s);
}

namespace detail {

// Moves a deferred error's cursor to where a streaming reader stops. It steps past whitespace and
// a closing bracket, which gives the bracket's column, or past a comma and the whitespace that
// follows it.
std::size_t end_of_list_cursor(const Document& doc, std::size_t cursor) {
  const std::string_view text = doc.text();
  const std::size_t i = doc.skip_whitespace(cursor);
  if (i < text.size() && text[i] == ']') return i + 1;
  if (i < text.size() && text[i] == ',') return doc.skip_whitespace(i + 1);
  return i;
}

std::size_t end_of_map_cursor(const Document& doc, std::size_t cursor) {
  const std::string_view text = doc.text();
  const std::size_t i = doc.skip_whitespace(cursor);
  if (i < text.size() && text[i] == '}') return i + 1;
  return i;
}

VariantPick pick_variant(Value v, std::span<const std::string_view> names) {
  const Document& doc = v.document();
  const std::string_view text = doc.text();
  const std::size_t s = v.start();
  if (s >= text.size()) v.kind();
  if (text[s] == '"') {
    const std::string_view found = read_string_view(v);
    if (find_name(names, found) == kNotFound) v.fail(unknown_variant(found, names));
    // A bare name carries no fields; the enclosing record places this error.
    throw Error::deferred("invalid type: unit variant, expected struct variant", v.end());
  }
  if (text[s] == '{') return pick_in_object(v, names);
  fail_at_byte(doc, "expected value", s);
}

void end_variant(Value v, Value body) {
  const Document& doc = v.document();
  const std::string_view text = doc.text();
  const std::size_t i = doc.skip_whitespace(body.end());
  if (i >= text.size()) doc.fail_after("EOF while parsing an object", text.size());
  if (text[i] != '}') doc.fail_after("expected value", i);
}

void read_record_fields(Value v, std::string_view name, std::span<const FieldKey> keys,
                        void (*read_field)(void* ctx, std::size_t index, Value v), void* ctx) {
  // Object and array forms each run inside finishing with their own end rule, so deferred record
  // errors are placed after the closing brace or bracket.
  const Kind kind = v.kind();
  if (kind == Kind::Object) {
    finishing(v.document(), end_of_map_cursor, [&] { read_record_object(v, keys, read_field, ctx); });
  } else if (kind == Kind::Array) {
    finishing(v.document(), end_of_list_cursor, [&] { read_record_array(v, name, keys, read_field, ctx); });
  } else {
    v.fail_invalid_type(name);
  }
}

} // namespace detail

} // namespace tdw::json
