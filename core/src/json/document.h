#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/error.h"

namespace tdw::json {

// The kinds of JSON values. Whole numbers without fraction or exponent are
// UInt when they are 0 or more, NegInt when below 0 (down to the smallest
// signed 64-bit value); every other number is Float (with a fraction, an
// exponent, the number -0, or a whole number beyond 64 bits).
enum class Kind : std::uint8_t { Null, Bool, UInt, NegInt, Float, String, Array, Object };

class Document;

namespace detail {

// One value of the parsed text. A document is a flat tape of nodes in text
// order: an array node is followed by its elements, an object node by its
// members, each member as a key node (a String) followed by the value's nodes.
struct Node {
  struct Text {
    std::uint32_t offset;  // into the text, or into the arena with kInArena
    std::uint32_t length;
  };
  struct Box {
    std::uint32_t end;    // index of the first node after this container
    std::uint32_t count;  // elements, or members
  };

  std::uint32_t start;  // offset of the value's first byte in the text
  std::uint8_t kind;    // a Kind, or kBroken
  std::uint8_t flags;   // kInArena, kTruncated
  std::uint16_t unused;
  union {
    std::uint64_t u;
    std::int64_t i;
    double f;
    bool b;
    Text str;
    Box box;
  };

  static constexpr std::uint8_t kBroken = 0xFF;    // the text stops being JSON here
  static constexpr std::uint8_t kInArena = 1;      // an unescaped copy of a string
  static constexpr std::uint8_t kTruncated = 2;    // container broken off by a syntax error
};
static_assert(sizeof(Node) == 16);

} // namespace detail

// A handle to one value of a Document; cheap to copy, valid while the document
// lives (and is not moved).
//
// Where the text stops being well-formed JSON, the document keeps everything
// before that place and marks the value in which it broke off: every read of
// such a value throws the syntax error. Readers therefore report problems in
// text order: a wrong type before a later syntax error, as a streaming reader
// would.
class Value {
public:
  Value() = default;

  // Throws the syntax error when the text breaks off inside this value (for a
  // container: only when it broke off before the container's opening bracket).
  Kind kind() const;
  bool is_null() const { return kind() == Kind::Null; }

  // Accessors for a value of the matching kind (checked only by assertion).
  bool get_bool() const;
  std::uint64_t get_uint() const;
  std::int64_t get_int() const;
  double get_float() const;
  std::string_view get_string() const;  // unescaped UTF-8

  // Number of elements or members that were parsed (for a well-formed
  // container: all of them).
  std::size_t size() const;

  // Offset of the value's first byte in the text.
  std::size_t start() const;
  // Offset just past the value's last byte (the text must be well-formed up to
  // there). Meant for error reports; it rescans the text.
  std::size_t end() const;

  // Throws the syntax error when the text breaks off anywhere inside this
  // value (what skipping a value must check).
  void check_complete() const;

  // The value as reader errors name a found value: "null", "boolean `true`",
  // "integer `5`", "floating point `1.5`", "string \"x\"", "sequence", "map".
  std::string describe() const;

  // Throw "invalid type: {found}, expected {expected}" or "invalid value: …".
  // The place is the last byte of a scalar, and for an array or object the byte
  // before its opening bracket (a streaming reader rejects those on sight).
  [[noreturn]] void fail_invalid_type(std::string_view expected) const;
  [[noreturn]] void fail_invalid_value(std::string_view expected) const;
  // Throw `message` placed like the two above.
  [[noreturn]] void fail(std::string message) const;

  const Document& document() const { return *doc_; }

private:
  friend class Document;
  friend class ArrayCursor;
  friend class ObjectCursor;
  Value(const Document* doc, std::uint32_t index) : doc_(doc), index_(index) {}
  const detail::Node& node() const;
  [[noreturn]] void fail_at_value(std::string message) const;

  const Document* doc_ = nullptr;
  std::uint32_t index_ = 0;
};

// Elements of an array, in text order:
//   ArrayCursor c(v);
//   while (c.next()) use(c.value());
// next() throws the syntax error where the array breaks off.
class ArrayCursor {
public:
  explicit ArrayCursor(Value array);  // precondition: array.kind() == Kind::Array
  bool next();
  Value value() const { return Value(doc_, current_); }
  // Number of elements passed so far.
  std::size_t count() const { return seen_; }

private:
  const Document* doc_;
  std::uint32_t self_;
  std::uint32_t current_ = 0;
  std::uint32_t next_;
  std::size_t seen_ = 0;
};

// Members of an object, in text order (repeated keys included):
//   ObjectCursor c(v);
//   while (c.next()) use(c.key(), c.value());
// next() throws the syntax error where the object breaks off.
class ObjectCursor {
public:
  explicit ObjectCursor(Value object);  // precondition: object.kind() == Kind::Object
  bool next();
  std::string_view key() const;  // unescaped
  // The key as a value (for its place in the text).
  Value key_value() const { return Value(doc_, key_); }
  Value value() const { return Value(doc_, key_ + 1); }
  std::size_t count() const { return seen_; }

private:
  const Document* doc_;
  std::uint32_t self_;
  std::uint32_t key_ = 0;
  std::uint32_t next_;
  std::size_t seen_ = 0;
};

// A parsed JSON text. Parsing never throws for bad input: it keeps the first
// syntax error and everything parsed before it (see Value). The text is not
// copied and must outlive the document.
//
// Syntax rules: space, tab, line feed and carriage return around tokens;
// strings must be valid UTF-8 with the escapes of RFC 8259 (paired
// surrogates); numbers as RFC 8259; containers may nest to any depth; only
// white space may follow the top-level value. Texts of 4 GiB or more are
// refused.
class Document {
public:
  static Document parse(std::string_view text);

  Document(Document&&) noexcept = default;
  Document& operator=(Document&&) noexcept = default;
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;
  // A large document leaves its node storage to the next one parsed on the
  // same thread (see Document::parse).
  ~Document();

  Value root() const { return Value(this, 0); }
  std::string_view text() const { return text_; }

  // The first syntax error, if any; a reader that finished without running
  // into it calls finish().
  const std::optional<Error>& syntax_error() const { return error_; }
  // Throws the syntax error, if any (also characters after the top-level value).
  void finish() const;

  // Line and column after `consumed` bytes of the text (see Error).
  Position position_after(std::size_t consumed) const;
  // Throw `message` placed after `consumed` bytes.
  [[noreturn]] void fail_after(std::string message, std::size_t consumed) const;

  // Offset just past the well-formed value that starts at `offset`.
  std::size_t value_end(std::size_t offset) const;
  // Offset of the first byte at or after `offset` that is not white space.
  std::size_t skip_whitespace(std::size_t offset) const;

private:
  friend class Value;
  friend class ArrayCursor;
  friend class ObjectCursor;
  friend class Parser;
  Document() = default;
  std::string_view string_at(const detail::Node& node) const;
  [[noreturn]] void throw_syntax_error() const;

  std::string_view text_;
  std::vector<detail::Node> nodes_;
  std::string arena_;           // unescaped copies of strings with escapes
  std::optional<Error> error_;  // first syntax error
};

} // namespace tdw::json
