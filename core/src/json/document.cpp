/*
 * Parses JSON text into a flat tape of nodes and gives typed, read-only access to it. The Parser
 * walks the text once with an explicit stack and appends one node per value in document order. A
 * container's node records its member count and the index just past its last descendant, so
 * cursors can skip whole subtrees. Strings without escapes point into the original text, and
 * escaped ones are decoded into a separate arena. The parser throws no syntax errors: the first
 * one is stored with line and column, a broken node marks where it struck, and open containers are
 * flagged truncated. Value and the cursors throw it only when they reach that part, and finish
 * throws it on request.
 */
#include "json/document.h"

#include <cassert>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tdw::json {

using detail::Node;

namespace {

// Powers of ten as the nearest doubles, 1e0 to 1e308.
constexpr double kPow10[] = {
    1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22, 1e23,
    1e24, 1e25, 1e26, 1e27, 1e28, 1e29, 1e30, 1e31, 1e32, 1e33, 1e34, 1e35,
    1e36, 1e37, 1e38, 1e39, 1e40, 1e41, 1e42, 1e43, 1e44, 1e45, 1e46, 1e47,
    1e48, 1e49, 1e50, 1e51, 1e52, 1e53, 1e54, 1e55, 1e56, 1e57, 1e58, 1e59,
    1e60, 1e61, 1e62, 1e63, 1e64, 1e65, 1e66, 1e67, 1e68, 1e69, 1e70, 1e71,
    1e72, 1e73, 1e74, 1e75, 1e76, 1e77, 1e78, 1e79, 1e80, 1e81, 1e82, 1e83,
    1e84, 1e85, 1e86, 1e87, 1e88, 1e89, 1e90, 1e91, 1e92, 1e93, 1e94, 1e95,
    1e96, 1e97, 1e98, 1e99, 1e100, 1e101, 1e102, 1e103, 1e104, 1e105, 1e106, 1e107,
    1e108, 1e109, 1e110, 1e111, 1e112, 1e113, 1e114, 1e115, 1e116, 1e117, 1e118, 1e119,
    1e120, 1e121, 1e122, 1e123, 1e124, 1e125, 1e126, 1e127, 1e128, 1e129, 1e130, 1e131,
    1e132, 1e133, 1e134, 1e135, 1e136, 1e137, 1e138, 1e139, 1e140, 1e141, 1e142, 1e143,
    1e144, 1e145, 1e146, 1e147, 1e148, 1e149, 1e150, 1e151, 1e152, 1e153, 1e154, 1e155,
    1e156, 1e157, 1e158, 1e159, 1e160, 1e161, 1e162, 1e163, 1e164, 1e165, 1e166, 1e167,
    1e168, 1e169, 1e170, 1e171, 1e172, 1e173, 1e174, 1e175, 1e176, 1e177, 1e178, 1e179,
    1e180, 1e181, 1e182, 1e183, 1e184, 1e185, 1e186, 1e187, 1e188, 1e189, 1e190, 1e191,
    1e192, 1e193, 1e194, 1e195, 1e196, 1e197, 1e198, 1e199, 1e200, 1e201, 1e202, 1e203,
    1e204, 1e205, 1e206, 1e207, 1e208, 1e209, 1e210, 1e211, 1e212, 1e213, 1e214, 1e215,
    1e216, 1e217, 1e218, 1e219, 1e220, 1e221, 1e222, 1e223, 1e224, 1e225, 1e226, 1e227,
    1e228, 1e229, 1e230, 1e231, 1e232, 1e233, 1e234, 1e235, 1e236, 1e237, 1e238, 1e239,
    1e240, 1e241, 1e242, 1e243, 1e244, 1e245, 1e246, 1e247, 1e248, 1e249, 1e250, 1e251,
    1e252, 1e253, 1e254, 1e255, 1e256, 1e257, 1e258, 1e259, 1e260, 1e261, 1e262, 1e263,
    1e264, 1e265, 1e266, 1e267, 1e268, 1e269, 1e270, 1e271, 1e272, 1e273, 1e274, 1e275,
    1e276, 1e277, 1e278, 1e279, 1e280, 1e281, 1e282, 1e283, 1e284, 1e285, 1e286, 1e287,
    1e288, 1e289, 1e290, 1e291, 1e292, 1e293, 1e294, 1e295, 1e296, 1e297, 1e298, 1e299,
    1e300, 1e301, 1e302, 1e303, 1e304, 1e305, 1e306, 1e307, 1e308,
};
// 309 entries; from_parts looks up exponents below this magnitude directly and steps by 1e308
// beyond it.
constexpr int kPow10Count = static_cast<int>(sizeof(kPow10) / sizeof(kPow10[0]));

enum class Syntax {
  EofWhileParsingList,
  EofWhileParsingObject,
  EofWhileParsingString,
  EofWhileParsingValue,
  ExpectedColon,
  ExpectedListCommaOrEnd,
  ExpectedObjectCommaOrEnd,
  ExpectedSomeIdent,
  ExpectedSomeValue,
  InvalidEscape,
  InvalidNumber,
  NumberOutOfRange,
  InvalidUnicodeCodePoint,
  ControlCharacterWhileParsingString,
  KeyMustBeAString,
  LoneLeadingSurrogateInHexEscape,
  TrailingComma,
  TrailingCharacters,
  UnexpectedEndOfHexEscape,
  TooLarge,
};

const char* syntax_message(Syntax s) {
  switch (s) {
  case Syntax::EofWhileParsingList: return "EOF while parsing a list";
  case Syntax::EofWhileParsingObject: return "EOF while parsing an object";
  case Syntax::EofWhileParsingString: return "EOF while parsing a string";
  case Syntax::EofWhileParsingValue: return "EOF while parsing a value";
  case Syntax::ExpectedColon: return "expected `:`";
  case Syntax::ExpectedListCommaOrEnd: return "expected `,` or `]`";
  case Syntax::ExpectedObjectCommaOrEnd: return "expected `,` or `}`";
  case Syntax::ExpectedSomeIdent: return "expected ident";
  case Syntax::ExpectedSomeValue: return "expected value";
  case Syntax::InvalidEscape: return "invalid escape";
  case Syntax::InvalidNumber: return "invalid number";
  case Syntax::NumberOutOfRange: return "number out of range";
  case Syntax::InvalidUnicodeCodePoint: return "invalid unicode code point";
  case Syntax::ControlCharacterWhileParsingString:
    return "control character (\\u0000-\\u001F) found while parsing a string";
  case Syntax::KeyMustBeAString: return "key must be a string";
  case Syntax::LoneLeadingSurrogateInHexEscape: return "lone leading surrogate in hex escape";
  case Syntax::TrailingComma: return "trailing comma";
  case Syntax::TrailingCharacters: return "trailing characters";
  case Syntax::UnexpectedEndOfHexEscape: return "unexpected end of hex escape";
  case Syntax::TooLarge: return "document too large";
  }
  // Reached only for a value outside the listed enumerators.
  return "invalid JSON";
}

// Only JSON's four whitespace bytes count; form feed and vertical tab do not.
inline bool is_ws(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }
// Unsigned wrap-around lets one comparison test for '0' to '9': bytes below '0' become large
// values.
inline bool is_digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

// -1 marks a byte that is not hex, which hex4 reports as InvalidEscape.
inline int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Length of the well-formed UTF-8 sequence at p (its first byte is 0x80 or
// above), or 0 when it is not one.
std::size_t utf8_sequence(const unsigned char* p, const unsigned char* end) {
  const auto avail = static_cast<std::size_t>(end - p);
  const unsigned char c = p[0];
  auto cont = [&](std::size_t i) { return i < avail && (p[i] & 0xC0) == 0x80; };
  // C0 and C1 could only encode overlong ASCII, so two-byte sequences start at C2.
  if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (avail < 2) return 0;
    const unsigned char c1 = p[1];
    // After E0 the second byte must be A0 or above, or the form is overlong; after ED it must be
    // at most 9F, which excludes the UTF-16 surrogates, so ED A0 80 returns 0.
    if (c == 0xE0 && (c1 < 0xA0 || c1 > 0xBF)) return 0;
    if (c == 0xED && (c1 < 0x80 || c1 > 0x9F)) return 0;
    if (!cont(1) || !cont(2)) return 0;
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (avail < 2) return 0;
    const unsigned char c1 = p[1];
    // F0 needs a second byte of 90 or above to avoid overlong forms, and F4 at most 8F to stay at
    // or below U+10FFFF; leads F5 and above fall through to 0.
    if (c == 0xF0 && (c1 < 0x90 || c1 > 0xBF)) return 0;
    if (c == 0xF4 && (c1 < 0x80 || c1 > 0x8F)) return 0;
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    return 4;
  }
  return 0;
}

// Encodes one code point as UTF-8; callers pass values up to U+10FFFF. For example, U+00E9 gives
// C3 A9.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// First byte at or after p that ends the plain run of a string: a double
// quote, a backslash, a control character or a byte of 0x80 and above.
inline const char* find_string_special(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i space = _mm_set1_epi8(0x20);
  // Tests 16 bytes per step; the mask has one bit per matching byte, and counting trailing zeros
  // finds the first match.
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Signed comparison: bytes 0x80-0xFF count as below 0x20 as well.
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                                     _mm_cmplt_epi8(v, space));
    const int mask = _mm_movemask_epi8(hit);
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  // Handles the tail shorter than 16 bytes, or the whole run when SSE2 is not available.
  while (p < end) {
    const auto c = static_cast<unsigned char>(*p);
    if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) return p;
    ++p;
  }
  return p;
}

inline bool is_container(const Node& n) {
  return n.kind == static_cast<std::uint8_t>(Kind::Array) || n.kind == static_cast<std::uint8_t>(Kind::Object);
}

} // namespace

// ---- Parser -------------------------------------------------------------------

// Builds a document's node tape in one pass, without recursion. Error places
// follow one rule: a byte that the parser rejects is the place; where it ran
// out of text, the end of the text; where a whole token was read and turned
// out wrong (a number out of range, a string that is not UTF-8), the token's
// last byte.
class Parser {
public:
  explicit Parser(Document& doc)
      : doc_(doc), base_(doc.text_.data()), p_(base_), end_(base_ + doc.text_.size()), nodes_(doc.nodes_),
        arena_(doc.arena_) {}

  // Afterwards, either the text held exactly one value with only whitespace around it, or
  // doc.error_ is set.
  void run() {
    // Node offsets are 32-bit, so text this long gets a single broken node and an error placed at
    // its start.
    if (doc_.text_.size() >= std::numeric_limits<std::uint32_t>::max()) {
      push_broken(base_);
      fail_after(Syntax::TooLarge, 0);
      return;
    }
    // Reserves an estimate of one node per eight bytes of text, plus a few for tiny documents.
    nodes_.reserve(doc_.text_.size() / 8 + 4);
    if (!parse()) {
      // Containers still open when parsing stopped get an end at the current tape size and the
      // truncated flag, so cursors stop there and then throw.
      for (std::uint32_t index : stack_) {
        nodes_[index].box.end = static_cast<std::uint32_t>(nodes_.size());
        nodes_[index].flags |= Node::kTruncated;
      }
      return;
    }
    skip_ws();
    // The value already parsed stays readable, but the error is set and finish() will throw it.
    if (p_ != end_) fail_at(Syntax::TrailingCharacters, p_);
  }

private:
  // The result fits in 32 bits because run refused longer texts.
  std::uint32_t offset(const char* p) const { return static_cast<std::uint32_t>(p - base_); }

  void skip_ws() {
    while (p_ < end_ && is_ws(*p_)) ++p_;
  }

  // The byte at `at` was rejected (or the text ended there).
  bool fail_at(Syntax s, const char* at) {
    // Counting the rejected byte as consumed puts the position on that byte; at the end of the
    // text, the whole text counts as consumed.
    const std::size_t consumed = at < end_ ? offset(at) + 1u : doc_.text_.size();
    return fail_after(s, consumed);
  }
  // The parser stopped after `consumed` bytes.
  bool fail_after(Syntax s, std::size_t consumed) {
    const Position pos = position_after(doc_.text_, consumed);
    // Each failing path returns false right after this and parsing stops, so only the first error
    // is ever stored.
    doc_.error_.emplace(syntax_message(s), pos.line, pos.column);
    return false;
  }

  // Sets the fields every node shares; the caller fills in the payload for its kind (b, u, i, f,
  // str or box) afterwards.
  Node& push(Kind kind, const char* start) {
    Node& n = nodes_.emplace_back();
    n.start = offset(start);
    n.kind = static_cast<std::uint8_t>(kind);
    n.flags = 0;
    n.unused = 0;
    n.u = 0;
    return n;
  }
  // kBroken lies outside Kind, so Value::kind throws the stored error when it meets this node.
  void push_broken(const char* start) {
    Node& n = push(Kind::Null, start);
    n.kind = Node::kBroken;
  }
  // Counts one member of the innermost open container: an array element, or a key-value pair of an
  // object.
  void count_member() { ++nodes_[stack_.back()].box.count; }
  // Pushes the container node at its opening bracket and keeps its index on the stack until close.
  void open(Kind kind) {
    push(kind, p_);
    stack_.push_back(static_cast<std::uint32_t>(nodes_.size() - 1));
    ++p_;
  }
  // box.end becomes the index the next node will get, one past the last descendant: in [1,[2]]
  // both arrays get end 4.
  void close() {
    nodes_[stack_.back()].box.end = static_cast<std::uint32_t>(nodes_.size());
    stack_.pop_back();
    ++p_;
  }

  bool parse();
  bool literal(const char* rest, Kind kind, bool value);
  bool string(bool is_value);
  bool escape(const char*& q);
  bool hex4(const char*& q, std::uint32_t& out);
  bool number();
  bool decimal(bool positive, std::uint64_t significand, int exponent_before, double& out);
  bool decimal_overflow(bool positive, std::uint64_t significand, int exponent, double& out);
  bool long_integer(bool positive, std::uint64_t significand, double& out);
  bool exponent(bool positive, std::uint64_t significand, int starting_exponent, double& out);
  bool from_parts(bool positive, std::uint64_t significand, int exponent, double& out);

  Document& doc_;
  const char* base_;
  const char* p_;
  const char* end_;
  std::vector<Node>& nodes_;
  std::string& arena_;
  std::vector<std::uint32_t> stack_;  // open containers
};

// A state machine with three labels in place of recursion: value reads one value, key reads a key
// and its colon, and after_value reads a comma or the closing bracket of the innermost open
// container. Only the stack vector limits the nesting depth.
bool Parser::parse() {
value:
  skip_ws();
  if (p_ == end_) {
    push_broken(p_);
    return fail_at(Syntax::EofWhileParsingValue, p_);
  }
  switch (*p_) {
  case '{':
    open(Kind::Object);
    skip_ws();
    if (p_ == end_) return fail_at(Syntax::EofWhileParsingObject, p_);
    if (*p_ == '}') {
      close();
      goto after_value;
    }
    if (*p_ != '"') return fail_at(Syntax::KeyMustBeAString, p_);
    goto key;
  case '[':
    open(Kind::Array);
    skip_ws();
    if (p_ == end_) return fail_at(Syntax::EofWhileParsingList, p_);
    if (*p_ == ']') {
      close();
      goto after_value;
    }
    // The element is counted before it is read, so an element that fails is counted too.
    count_member();
    goto value;
  case '"':
    if (!string(true)) return false;
    goto after_value;
  case 't':
    if (!literal("rue", Kind::Bool, true)) return false;
    goto after_value;
  case 'f':
    if (!literal("alse", Kind::Bool, false)) return false;
    goto after_value;
  case 'n':
    if (!literal("ull", Kind::Null, false)) return false;
    goto after_value;
  case '-':
  case '0':
  case '1':
  case '2':
  case '3':
  case '4':
  case '5':
  case '6':
  case '7':
  case '8':
  case '9':
    if (!number()) return false;
    goto after_value;
  default:
    push_broken(p_);
    return fail_at(Syntax::ExpectedSomeValue, p_);
  }

key:
  // p_ is at the key's opening quote.
  if (!string(false)) return false;
  // An object member is counted as soon as its key is read; its value follows as the next node.
  count_member();
  skip_ws();
  if (p_ == end_ || *p_ != ':') {
    // The broken node takes the place of the missing value, so every key is still followed by a
    // value node.
    push_broken(p_);
    return fail_at(p_ == end_ ? Syntax::EofWhileParsingObject : Syntax::ExpectedColon, p_);
  }
  ++p_;
  goto value;

after_value:
  // An empty stack means the top-level value is complete; run then checks for trailing text.
  if (stack_.empty()) return true;
  skip_ws();
  if (nodes_[stack_.back()].kind == static_cast<std::uint8_t>(Kind::Object)) {
    if (p_ == end_) return fail_at(Syntax::EofWhileParsingObject, p_);
    if (*p_ == ',') {
      ++p_;
      skip_ws();
      if (p_ == end_) return fail_at(Syntax::EofWhileParsingValue, p_);
      if (*p_ == '"') goto key;
      // {"a":1,} fails with TrailingComma at the '}', and {"a":1,2} fails with KeyMustBeAString at
      // the 2.
      return fail_at(*p_ == '}' ? Syntax::TrailingComma : Syntax::KeyMustBeAString, p_);
    }
    if (*p_ == '}') {
      close();
      goto after_value;
    }
    return fail_at(Syntax::ExpectedObjectCommaOrEnd, p_);
  }
  if (p_ == end_) return fail_at(Syntax::EofWhileParsingList, p_);
  if (*p_ == ',') {
    ++p_;
    skip_ws();
    // [1,] fails at the ']'; "[1," at the end of the text goes on to value, which reports
    // EofWhileParsingValue.
    if (p_ != end_ && *p_ == ']') return fail_at(Syntax::TrailingComma, p_);
    count_member();
    goto value;
  }
  if (*p_ == ']') {
    close();
    goto after_value;
  }
  return fail_at(Syntax::ExpectedListCommaOrEnd, p_);
}

// p_ is at the first letter, already matched by the switch in parse, and rest holds the letters
// still expected; "trux" fails with ExpectedSomeIdent, counting the x as consumed.
bool Parser::literal(const char* rest, Kind kind, bool value) {
  const char* start = p_;
  ++p_;
  for (; *rest != '\0'; ++rest) {
    if (p_ == end_) {
      push_broken(start);
      return fail_after(Syntax::EofWhileParsingValue, doc_.text_.size());
    }
    if (*p_++ != *rest) {
      push_broken(start);
      return fail_after(Syntax::ExpectedSomeIdent, offset(p_));
    }
  }
  Node& n = push(kind, start);
  n.b = value;
  return true;
}

// Scans from the opening quote to the closing one. Without escapes the node refers to the text
// between the quotes; from the first backslash on, plain runs and decoded escapes are copied into
// the arena, and the node refers to that copy. Keys (is_value false) get no broken node when they
// fail.
bool Parser::string(bool is_value) {
  const char* start = p_;
  const char* q = p_ + 1;
  const char* segment = q;  // first byte not yet copied into the arena
  std::size_t arena_start = std::string::npos;
  bool bad_utf8 = false;
  auto broken = [&] {
    if (is_value) push_broken(start);
    return false;
  };
  for (;;) {
    q = find_string_special(q, end_);
    if (q == end_) {
      broken();
      return fail_after(Syntax::EofWhileParsingString, doc_.text_.size());
    }
    const auto c = static_cast<unsigned char>(*q);
    if (c == '"') break;
    if (c == '\\') {
      // arena_start is set at the first escape only, and the plain run before that escape is
      // copied now.
      if (arena_start == std::string::npos) arena_start = arena_.size();
      arena_.append(segment, q);
      ++q;
      if (!escape(q)) return broken();
      segment = q;
      continue;
    }
    if (c < 0x20) {
      broken();
      return fail_after(Syntax::ControlCharacterWhileParsingString, offset(q) + 1u);
    }
    const std::size_t n = utf8_sequence(reinterpret_cast<const unsigned char*>(q),
                                        reinterpret_cast<const unsigned char*>(end_));
    if (n == 0) {
      bad_utf8 = true;  // reported at the closing quote, as a whole-string check would
      ++q;
    } else {
      q += n;
    }
  }
  if (bad_utf8) {
    broken();
    return fail_after(Syntax::InvalidUnicodeCodePoint, offset(q) + 1u);
  }
  Node& n = push(Kind::String, start);
  if (arena_start == std::string::npos) {
    // The +1 skips the opening quote: "ab" with its quote at offset 10 gives offset 11 and length
    // 2.
    n.str.offset = offset(start) + 1u;
    n.str.length = static_cast<std::uint32_t>(q - start - 1);
  } else {
    arena_.append(segment, q);
    n.flags = Node::kInArena;
    n.str.offset = static_cast<std::uint32_t>(arena_start);
    n.str.length = static_cast<std::uint32_t>(arena_.size() - arena_start);
  }
  // Leaves p_ just past the closing quote.
  p_ = q + 1;
  return true;
}

// Reads exactly four hex digits into out; with fewer than four bytes left, the error is end of
// text even when those bytes are not hex.
bool Parser::hex4(const char*& q, std::uint32_t& out) {
  if (end_ - q < 4) return fail_after(Syntax::EofWhileParsingString, doc_.text_.size());
  std::uint32_t n = 0;
  for (int i = 0; i < 4; ++i) {
    const int v = hex_value(*q++);
    if (v < 0) return fail_after(Syntax::InvalidEscape, offset(q));
    n = (n << 4) | static_cast<std::uint32_t>(v);
  }
  out = n;
  return true;
}

// q is just past the backslash; on success it is just past the escape.
bool Parser::escape(const char*& q) {
  if (q == end_) return fail_after(Syntax::EofWhileParsingString, doc_.text_.size());
  const char c = *q++;
  switch (c) {
  // Each single-character escape appends its one byte to the arena.
  case '"': arena_.push_back('"'); return true;
  case '\\': arena_.push_back('\\'); return true;
  case '/': arena_.push_back('/'); return true;
  case 'b': arena_.push_back('\b'); return true;
  case 'f': arena_.push_back('\f'); return true;
  case 'n': arena_.push_back('\n'); return true;
  case 'r': arena_.push_back('\r'); return true;
  case 't': arena_.push_back('\t'); return true;
  case 'u': break;
  default: return fail_after(Syntax::InvalidEscape, offset(q));
  }
  std::uint32_t n = 0;
  if (!hex4(q, n)) return false;
  // A trailing surrogate cannot begin a pair, so on its own it is rejected.
  if (n >= 0xDC00 && n <= 0xDFFF) return fail_after(Syntax::LoneLeadingSurrogateInHexEscape, offset(q));
  // Any other value below 0x10000 is appended directly; only D800 to DBFF needs a second escape.
  if (n < 0xD800 || n > 0xDBFF) {
    append_utf8(arena_, n);
    return true;
  }
  // A leading surrogate must be followed by an escaped trailing one.
  for (const char expected : {'\\', 'u'}) {
    if (q == end_) return fail_after(Syntax::EofWhileParsingString, doc_.text_.size());
    if (*q++ != expected) return fail_after(Syntax::UnexpectedEndOfHexEscape, offset(q));
  }
  std::uint32_t n2 = 0;
  if (!hex4(q, n2)) return false;
  if (n2 < 0xDC00 || n2 > 0xDFFF) return fail_after(Syntax::LoneLeadingSurrogateInHexEscape, offset(q));
  append_utf8(arena_, (((n - 0xD800) << 10) | (n2 - 0xDC00)) + 0x10000);
  return true;
}

// Reads the integer part into a 64-bit significand, then dispatches on a '.', an 'e' or an
// overflow. Plain integers become UInt or NegInt; a fraction, an exponent, too many digits or -0
// makes a Float.
bool Parser::number() {
  const char* start = p_;
  bool positive = true;
  auto broken = [&] {
    push_broken(start);
    return false;
  };
  if (*p_ == '-') {
    positive = false;
    ++p_;
  }
  if (p_ == end_) {
    broken();
    return fail_after(Syntax::EofWhileParsingValue, doc_.text_.size());
  }
  const char first = *p_++;
  std::uint64_t significand = 0;
  double f = 0;
  // A leading zero may not be followed by a digit: "01" fails at the 1, while "0.5" and "0e1" go
  // on below.
  if (first == '0') {
    if (p_ < end_ && is_digit(*p_)) {
      broken();
      return fail_at(Syntax::InvalidNumber, p_);
    }
  } else if (first >= '1' && first <= '9') {
    significand = static_cast<std::uint64_t>(first - '0');
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    while (p_ < end_ && is_digit(*p_)) {
      const auto digit = static_cast<std::uint64_t>(*p_ - '0');
      // Checks, before multiplying, whether significand*10+digit would exceed 2^64-1, using
      // kMax/10 = 1844674407370955161 and kMax%10 = 5. For 18446744073709551616 the significand
      // reaches 1844674407370955161 with the 6 still unread, so long_integer takes over.
      if (significand >= kMax / 10 && (significand > kMax / 10 || digit > kMax % 10)) {
        if (!long_integer(positive, significand, f)) return broken();
        push(Kind::Float, start).f = f;
        return true;
      }
      ++p_;
      significand = significand * 10 + digit;
    }
  } else {
    // In "-x" the x has already been read, so it counts as consumed.
    broken();
    return fail_after(Syntax::InvalidNumber, offset(p_));
  }

  if (p_ < end_ && *p_ == '.') {
    if (!decimal(positive, significand, 0, f)) return broken();
    push(Kind::Float, start).f = f;
  } else if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
    if (!exponent(positive, significand, 0, f)) return broken();
    push(Kind::Float, start).f = f;
  } else if (positive) {
    push(Kind::UInt, start).u = significand;
  } else {
    // Two's-complement negation: a significand of 9223372036854775808 gives INT64_MIN, which is
    // negative and fits NegInt, while 0 or any larger significand wraps to a value that is not
    // negative.
    const auto negated = static_cast<std::int64_t>(std::uint64_t{0} - significand);
    if (negated >= 0) {
      // -0, or below the smallest signed 64-bit value
      push(Kind::Float, start).f = -static_cast<double>(significand);
    } else {
      push(Kind::NegInt, start).i = negated;
    }
  }
  return true;
}

// Reads the digits after the '.', lowering the exponent by one per digit, so 12.34 ends with
// significand 1234 and exponent -2; exponent_before carries the integer digits that long_integer
// dropped.
bool Parser::decimal(bool positive, std::uint64_t significand, int exponent_before, double& out) {
  ++p_;  // '.'
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  int exponent_after = 0;
  while (p_ < end_ && is_digit(*p_)) {
    const auto digit = static_cast<std::uint64_t>(*p_ - '0');
    if (significand >= kMax / 10 && (significand > kMax / 10 || digit > kMax % 10)) {
      return decimal_overflow(positive, significand, exponent_before + exponent_after, out);
    }
    ++p_;
    significand = significand * 10 + digit;
    --exponent_after;
  }
  // At least one digit must follow the point: "1." fails, and at the end of the text the error is
  // EOF.
  if (exponent_after == 0) {
    return fail_at(p_ < end_ ? Syntax::InvalidNumber : Syntax::EofWhileParsingValue, p_);
  }
  const int exp = exponent_before + exponent_after;
  if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) return exponent(positive, significand, exp, out);
  return from_parts(positive, significand, exp, out);
}

bool Parser::decimal_overflow(bool positive, std::uint64_t significand, int exp, double& out) {
  // Further digits cannot change a 64-bit significand; they are skipped.
  while (p_ < end_ && is_digit(*p_)) ++p_;
  if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) return exponent(positive, significand, exp, out);
  return from_parts(positive, significand, exp, out);
}

// Counts the integer digits that no longer fit as a positive power of ten: for
// 18446744073709551616 the unread 6 gives significand 1844674407370955161 and exponent 1.
bool Parser::long_integer(bool positive, std::uint64_t significand, double& out) {
  int exp = 0;
  for (;;) {
    if (p_ < end_ && is_digit(*p_)) {
      ++p_;
      ++exp;
    } else if (p_ < end_ && *p_ == '.') {
      return decimal(positive, significand, exp, out);
    } else if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
      return exponent(positive, significand, exp, out);
    } else {
      return from_parts(positive, significand, exp, out);
    }
  }
}

// Parses an optional sign and at least one digit, adds the exponent to starting_exponent in 64-bit
// arithmetic, and clamps the sum to int.
bool Parser::exponent(bool positive, std::uint64_t significand, int starting_exponent, double& out) {
  ++p_;  // 'e' or 'E'
  bool positive_exp = true;
  if (p_ < end_ && *p_ == '+') {
    ++p_;
  } else if (p_ < end_ && *p_ == '-') {
    ++p_;
    positive_exp = false;
  }
  if (p_ == end_) return fail_after(Syntax::EofWhileParsingValue, doc_.text_.size());
  const char first = *p_++;
  // "1e" at the end of the text is an EOF error; "1ex", or "1e+" followed by a non-digit, is
  // InvalidNumber.
  if (!is_digit(first)) return fail_after(Syntax::InvalidNumber, offset(p_));
  constexpr int kMax = std::numeric_limits<int>::max();
  int exp = first - '0';
  while (p_ < end_ && is_digit(*p_)) {
    const int digit = *p_++ - '0';
    if (exp >= kMax / 10 && (exp > kMax / 10 || digit > kMax % 10)) {
      // An exponent beyond 32 bits: infinity is an error, zero stays zero.
      if (significand != 0 && positive_exp) return fail_after(Syntax::NumberOutOfRange, offset(p_));
      while (p_ < end_ && is_digit(*p_)) ++p_;
      out = positive ? 0.0 : -0.0;
      return true;
    }
    exp = exp * 10 + digit;
  }
  long long final_exp = positive_exp ? static_cast<long long>(starting_exponent) + exp
                                     : static_cast<long long>(starting_exponent) - exp;
  // The clamp keeps the argument to from_parts in range; exponents that large overflow or reach
  // zero there anyway.
  if (final_exp > std::numeric_limits<int>::max()) final_exp = std::numeric_limits<int>::max();
  if (final_exp < std::numeric_limits<int>::min()) final_exp = std::numeric_limits<int>::min();
  return from_parts(positive, significand, static_cast<int>(final_exp), out);
}

// Converts the significand to double and scales it by one power of ten from the table. Negative
// exponents of magnitude 309 or more are stepped toward the table by dividing by 1e308, so 1e-400
// divides by 1e308 and then by 1e92 and underflows to 0. A positive scale that reaches infinity,
// such as 2e308, fails with NumberOutOfRange.
bool Parser::from_parts(bool positive, std::uint64_t significand, int exp, double& out) {
  double f = static_cast<double>(significand);
  long long e = exp;
  for (;;) {
    const long long magnitude = e < 0 ? -e : e;
    if (magnitude < kPow10Count) {
      if (e >= 0) {
        f *= kPow10[magnitude];
        if (std::isinf(f)) return fail_after(Syntax::NumberOutOfRange, offset(p_));
      } else {
        f /= kPow10[magnitude];
      }
      break;
    }
    // A zero significand stays zero for any exponent, so 0e999 gives 0 rather than an error.
    if (f == 0.0) break;
    // A nonzero value with a positive exponent of 309 or more, such as 1e400, is out of range
    // without further scaling.
    if (e >= 0) return fail_after(Syntax::NumberOutOfRange, offset(p_));
    f /= 1e308;
    e += 308;
  }
  out = positive ? f : -f;
  return true;
}

// ---- Document -------------------------------------------------------------------

namespace {

// The node storage of the largest document this thread parsed from a
// megabyte of text on: the Headscale servers' node lists of a large tailnet
// take tens of megabytes of nodes each refresh, which would otherwise be
// faulted in afresh every time.
constexpr std::size_t kKeptFrom = (std::size_t{1} << 20) / sizeof(Node);
thread_local std::vector<Node> t_kept_nodes;

} // namespace

Document Document::parse(std::string_view text) {
  Document doc;
  doc.text_ = text;
  // Takes this thread's kept node storage and leaves the thread-local empty, so the capacity is
  // reused instead of allocated again.
  doc.nodes_ = std::exchange(t_kept_nodes, {});
  Parser(doc).run();
  return doc;
}

Document::~Document() {
  // The storage is returned only when it holds at least kKeptFrom nodes and is larger than what
  // the thread already keeps; it is cleared first, so only its capacity is kept.
  if (nodes_.capacity() >= kKeptFrom && nodes_.capacity() > t_kept_nodes.capacity()) {
    nodes_.clear();
    t_kept_nodes = std::move(nodes_);
  }
}

// Escaped strings live in the arena and all others in the text; the flag set by Parser::string
// decides which.
std::string_view Document::string_at(const Node& node) const {
  if (node.flags & Node::kInArena) return std::string_view(arena_).substr(node.str.offset, node.str.length);
  return text_.substr(node.str.offset, node.str.length);
}

// Throws the stored syntax error, including one in a part that no Value or cursor visited, such as
// trailing characters.
void Document::finish() const {
  if (error_) throw *error_;
}

// Called only after reaching a broken or truncated node, which means an error was stored; the last
// throw is a fallback.
void Document::throw_syntax_error() const {
  assert(error_);
  if (error_) throw *error_;
  throw Error("invalid JSON", 1, 0);
}

Position Document::position_after(std::size_t consumed) const { return json::position_after(text_, consumed); }

void Document::fail_after(std::string message, std::size_t consumed) const {
  const Position p = position_after(consumed);
  throw Error(std::move(message), p.line, p.column);
}

std::size_t Document::skip_whitespace(std::size_t offset) const {
  while (offset < text_.size() && is_ws(text_[offset])) ++offset;
  return offset;
}

// Finds where the value starting at offset ends by scanning the text again, since nodes store only
// their start. Strings skip escaped bytes, containers count brackets of either kind outside
// strings, literals have fixed lengths, and numbers run over digits, signs, points and exponent
// letters. In {"a":[1,2]} the array at offset 5 ends at 10; unclosed text ends at the end of the
// text.
std::size_t Document::value_end(std::size_t offset) const {
  const std::size_t n = text_.size();
  auto string_end = [&](std::size_t i) {
    ++i;
    while (i < n && text_[i] != '"') i += text_[i] == '\\' ? 2 : 1;
    return i < n ? i + 1 : n;
  };
  if (offset >= n) return n;
  const char c = text_[offset];
  if (c == '"') return string_end(offset);
  if (c == '{' || c == '[') {
    std::size_t depth = 0;
    std::size_t i = offset;
    while (i < n) {
      const char d = text_[i];
      if (d == '"') {
        i = string_end(i);
        continue;
      }
      if (d == '{' || d == '[') {
        ++depth;
      } else if (d == '}' || d == ']') {
        if (--depth == 0) return i + 1;
      }
      ++i;
    }
    return n;
  }
  if (c == 't' || c == 'n') return std::min(n, offset + 4);
  if (c == 'f') return std::min(n, offset + 5);
  std::size_t i = offset;
  while (i < n && (is_digit(text_[i]) || text_[i] == '-' || text_[i] == '+' || text_[i] == '.' ||
                   text_[i] == 'e' || text_[i] == 'E')) {
    ++i;
  }
  return i;
}

// ---- Value ----------------------------------------------------------------------

const Node& Value::node() const { return doc_->nodes_[index_]; }

Kind Value::kind() const {
  const Node& n = node();
  // Reaching a broken node throws the stored syntax error instead of returning a kind.
  if (n.kind == Node::kBroken) doc_->throw_syntax_error();
  return static_cast<Kind>(n.kind);
}

bool Value::get_bool() const {
  assert(node().kind == static_cast<std::uint8_t>(Kind::Bool));
  return node().b;
}

std::uint64_t Value::get_uint() const {
  assert(node().kind == static_cast<std::uint8_t>(Kind::UInt));
  return node().u;
}

std::int64_t Value::get_int() const {
  assert(node().kind == static_cast<std::uint8_t>(Kind::NegInt));
  return node().i;
}

double Value::get_float() const {
  assert(node().kind == static_cast<std::uint8_t>(Kind::Float));
  return node().f;
}

std::string_view Value::get_string() const {
  assert(node().kind == static_cast<std::uint8_t>(Kind::String));
  return doc_->string_at(node());
}

// Member count for arrays and objects (pairs for objects), and 0 for every scalar.
std::size_t Value::size() const { return is_container(node()) ? node().box.count : 0; }

std::size_t Value::start() const { return node().start; }

std::size_t Value::end() const { return doc_->value_end(node().start); }

// Throws for a broken value or for a container cut short by an error, without visiting its
// members.
void Value::check_complete() const {
  const Node& n = node();
  if (n.kind == Node::kBroken || (is_container(n) && (n.flags & Node::kTruncated))) doc_->throw_syntax_error();
}

namespace {

// Rust-style debug quoting of a found string: quotes, backslashes and control
// characters escaped.
std::string debug_quoted(std::string_view s) {
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    switch (c) {
    case '"': out += "\\\""; continue;
    case '\\': out += "\\\\"; continue;
    case '\n': out += "\\n"; continue;
    case '\r': out += "\\r"; continue;
    case '\t': out += "\\t"; continue;
    case '\0': out += "\\0"; continue;
    default: break;
    }
    if (c < 0x20 || c == 0x7F) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "\\u{%x}", c);
      out += buf;
    } else if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) < 0xA0) {
      // U+0080 to U+009F, the second set of control characters
      char buf[16];
      std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned char>(s[i + 1]));
      out += buf;
      ++i;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  out += '"';
  return out;
}

// The shortest text that reads back as `f`, in the style of the Ryu "pretty"
// form: 1.5, 100.0, 1e16, 1.5e-7, 0.001.
std::string float_text(double f) {
  char buf[64];
  // Gives the shortest round-trip digits in scientific form, such as "1.5e+00" for 1.5; the sign,
  // digits and exponent are split out below.
  const auto res = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  std::string out;
  if (!sci.empty() && sci.front() == '-') {
    out.push_back('-');
    sci.remove_prefix(1);
  }
  const std::size_t e_pos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_pos)) {
    if (c != '.') digits.push_back(c);
  }
  int e10 = 0;
  std::from_chars(sci.data() + e_pos + 1 + (sci[e_pos + 1] == '+' ? 1 : 0), sci.data() + sci.size(), e10);
  const int length = static_cast<int>(digits.size());
  // k is the power of ten of the last digit, and kk is the position of the decimal point counted
  // from the first digit.
  const int k = e10 - (length - 1);
  const int kk = length + k;
  // For 100.0: digits 1, e10 2, k 2 and kk 3 print as 100.0; 1e16 has kk 17 and goes to the
  // exponent form.
  if (k >= 0 && kk <= 16) {
    out += digits;
    out.append(static_cast<std::size_t>(k), '0');
    out += ".0";
  } else if (kk > 0 && kk <= 16) {
    out += digits.substr(0, static_cast<std::size_t>(kk));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(kk));
  } else if (kk > -5 && kk <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out += digits;
  } else {
    out += digits.substr(0, 1);
    if (length > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    out += std::to_string(kk - 1);
  }
  return out;
}

} // namespace

// Names a value for error messages, such as "integer `5`" or a quoted string; containers are named
// by kind only.
std::string Value::describe() const {
  switch (kind()) {
  case Kind::Null: return "null";
  case Kind::Bool: return get_bool() ? "boolean `true`" : "boolean `false`";
  case Kind::UInt: return "integer `" + std::to_string(get_uint()) + "`";
  case Kind::NegInt: return "integer `" + std::to_string(get_int()) + "`";
  case Kind::Float: return "floating point `" + float_text(get_float()) + "`";
  case Kind::String: return "string " + debug_quoted(get_string());
  case Kind::Array: return "sequence";
  case Kind::Object: return "map";
  }
  return "value";
}

void Value::fail_at_value(std::string message) const {
  const Kind k = kind();
  // A container's error points at its opening bracket, and a scalar's just after its last byte, as
  // found by end().
  const std::size_t consumed = (k == Kind::Array || k == Kind::Object) ? start() : end();
  doc_->fail_after(std::move(message), consumed);
}

// A 5 where a string was expected yields "invalid type: integer `5`, expected " followed by the
// caller's text, placed after the 5.
void Value::fail_invalid_type(std::string_view expected) const {
  fail_at_value("invalid type: " + describe() + ", expected " + std::string(expected));
}

void Value::fail_invalid_value(std::string_view expected) const {
  fail_at_value("invalid value: " + describe() + ", expected " + std::string(expected));
}

void Value::fail(std::string message) const { fail_at_value(std::move(message)); }

// ---- Cursors --------------------------------------------------------------------

ArrayCursor::ArrayCursor(Value array) : doc_(&array.document()), self_(array.index_), next_(array.index_ + 1) {
  // next_ starts at the first element, the node right after the array's own.
  assert(array.node().kind == static_cast<std::uint8_t>(Kind::Array));
}

// Steps over the current element as a whole: a container jumps to its box.end, a scalar to the
// next node. Once count elements are seen, a truncated array throws instead of ending.
bool ArrayCursor::next() {
  const Node& self = doc_->nodes_[self_];
  if (seen_ == self.box.count) {
    if (self.flags & Node::kTruncated) doc_->throw_syntax_error();
    return false;
  }
  current_ = next_;
  const Node& e = doc_->nodes_[current_];
  next_ = is_container(e) ? e.box.end : current_ + 1;
  ++seen_;
  return true;
}

ObjectCursor::ObjectCursor(Value object) : doc_(&object.document()), self_(object.index_), next_(object.index_ + 1) {
  assert(object.node().kind == static_cast<std::uint8_t>(Kind::Object));
}

// Each member is a key node followed by its value node; next_ skips the value's subtree the same
// way as ArrayCursor does.
bool ObjectCursor::next() {
  const Node& self = doc_->nodes_[self_];
  if (seen_ == self.box.count) {
    if (self.flags & Node::kTruncated) doc_->throw_syntax_error();
    return false;
  }
  key_ = next_;
  const Node& v = doc_->nodes_[key_ + 1];
  next_ = is_container(v) ? v.box.end : key_ + 2;
  ++seen_;
  return true;
}

// Keys are String nodes, stored in the text or the arena just like string values.
std::string_view ObjectCursor::key() const { return doc_->string_at(doc_->nodes_[key_]); }

} // namespace tdw::json
