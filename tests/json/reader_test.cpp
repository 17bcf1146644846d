/*
 * Tests the JSON reader through its two entry points: Document::parse builds a tree that
 * ArrayCursor and ObjectCursor walk, and read() runs a callback on the root and returns a Result
 * holding either the callback's value or an Error. Error::text() ends in "at line L column C",
 * while message() leaves that out. The helpers error_of and u32_error turn each outcome into one
 * string, so a case is a single comparison. The cases cover value kinds, numbers and strings at
 * their limits, how type errors describe the value found, and broken documents. They also cover
 * which error wins, records, maps, enums, variants and position_after.
 */
#include "json/read.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

namespace tdw::json {
namespace {

// Returns 0 from the callback whatever the reader yields, so only a thrown or recorded error can
// make read() fail. The default reader returns the value untouched, so failures then come from the
// text itself.
std::string error_of(std::string_view text, Value (*reader)(Value) = [](Value v) { return v; }) {
  auto r = read(text, [&](Value v) {
    reader(v);
    return 0;
  });
  return r ? std::string("<no error>") : r.error().text();
}

// Uses message() rather than text(), so the expected strings carry no position.
std::string u32_error(std::string_view number) {
  auto r = read(number, [](Value v) { return read_uint<std::uint32_t>(v); });
  return r ? std::string("<no error>") : r.error().message();
}

TEST(JsonReader, ValuesAndTheirKinds) {
  // The cases straddle the integer limits: 18446744073709551615 is the largest unsigned 64-bit
  // value and -9223372036854775808 the smallest signed one, so one below that must fall back to
  // Float.
  const Document doc = Document::parse(
      R"([null, true, false, 0, 18446744073709551615, -9223372036854775808, -9223372036854775809, -0, 1.5, 2e2,
          "a\"\\\/\b\f\n\r\t\u00e4\ud83d\ude00", "plain ä", {}, []])");
  ASSERT_FALSE(doc.syntax_error());
  ArrayCursor c(doc.root());
  auto next = [&] {
    EXPECT_TRUE(c.next());
    return c.value();
  };
  EXPECT_EQ(next().kind(), Kind::Null);
  EXPECT_TRUE(next().get_bool());
  EXPECT_FALSE(next().get_bool());
  EXPECT_EQ(next().get_uint(), 0u);
  EXPECT_EQ(next().get_uint(), 18446744073709551615u);
  Value v = next();
  EXPECT_EQ(v.kind(), Kind::NegInt);
  EXPECT_EQ(v.get_int(), INT64_MIN);
  v = next();
  EXPECT_EQ(v.kind(), Kind::Float);  // below the signed 64-bit range
  EXPECT_EQ(v.get_float(), -9223372036854775809.0);
  v = next();
  // The text -0 is read as Float rather than as an integer, which keeps its sign bit.
  EXPECT_EQ(v.kind(), Kind::Float);
  EXPECT_TRUE(std::signbit(v.get_float()));
  EXPECT_EQ(next().get_float(), 1.5);
  // An exponent makes the value a Float even when it is integral.
  EXPECT_EQ(next().get_float(), 200.0);
  // The surrogate pair escape is combined into one four-byte UTF-8 sequence, not two three-byte
  // ones.
  EXPECT_EQ(next().get_string(), "a\"\\/\b\f\n\r\t\xc3\xa4\xf0\x9f\x98\x80");
  EXPECT_EQ(next().get_string(), "plain \xc3\xa4");
  EXPECT_EQ(next().kind(), Kind::Object);
  EXPECT_EQ(next().kind(), Kind::Array);
  EXPECT_FALSE(c.next());
}

// Floats are printed in shortest form: plain decimals with ".0" added when integral up to 1e15,
// and exponent form from 1e16 and below 0.00001. So 0.00001 stays plain but 0.000001 becomes 1e-6.
TEST(JsonReader, FoundValuesAreDescribedLikeTheReference) {
  EXPECT_EQ(u32_error("1.5"), "invalid type: floating point `1.5`, expected u32");
  EXPECT_EQ(u32_error("1e15"), "invalid type: floating point `1000000000000000.0`, expected u32");
  EXPECT_EQ(u32_error("1e16"), "invalid type: floating point `1e16`, expected u32");
  // An integer literal above the unsigned 64-bit range is read as a float.
  EXPECT_EQ(u32_error("100000000000000000000"), "invalid type: floating point `1e20`, expected u32");
  EXPECT_EQ(u32_error("0.00001"), "invalid type: floating point `0.00001`, expected u32");
  EXPECT_EQ(u32_error("0.000001"), "invalid type: floating point `1e-6`, expected u32");
  EXPECT_EQ(u32_error("-1.25e-7"), "invalid type: floating point `-1.25e-7`, expected u32");
  EXPECT_EQ(u32_error("true"), "invalid type: boolean `true`, expected u32");
  // A negative integer has the right type but the wrong range, so it is an "invalid value" and not
  // an "invalid type".
  EXPECT_EQ(u32_error("-5"), "invalid value: integer `-5`, expected u32");
  EXPECT_EQ(u32_error(R"("tab\there \"q\" back\\ nul\u0000 del\u007f")"),
            R"(invalid type: string "tab\there \"q\" back\\ nul\0 del\u{7f}", expected u32)");
  EXPECT_EQ(u32_error("[]"), "invalid type: sequence, expected u32");
  EXPECT_EQ(u32_error("{}"), "invalid type: map, expected u32");
  EXPECT_EQ(u32_error("null"), "invalid type: null, expected u32");
}

// Columns are 1-based and point at the last character consumed: in "1e309" that is the 9 at column
// 5.
TEST(JsonReader, NumbersAtTheEdges) {
  EXPECT_EQ(error_of("1e309"), "number out of range at line 1 column 5");
  EXPECT_EQ(error_of("1e99999999999"), "number out of range at line 1 column 12");
  // A zero mantissa never overflows, and a huge negative exponent underflows to zero without an
  // error.
  EXPECT_EQ(error_of("0e99999999999"), "<no error>");
  EXPECT_EQ(error_of("1e-99999999999"), "<no error>");
  EXPECT_EQ(error_of("1."), "EOF while parsing a value at line 1 column 2");
  EXPECT_EQ(error_of("1.e5"), "invalid number at line 1 column 3");
  EXPECT_EQ(error_of("1e"), "EOF while parsing a value at line 1 column 2");
  EXPECT_EQ(error_of("1e+x"), "invalid number at line 1 column 4");
  EXPECT_EQ(error_of("-"), "EOF while parsing a value at line 1 column 1");
  EXPECT_EQ(error_of("-x"), "invalid number at line 1 column 2");
  // Neither + nor . can start a value, so these fail before any number parsing.
  EXPECT_EQ(error_of("+1"), "expected value at line 1 column 1");
  EXPECT_EQ(error_of(".5"), "expected value at line 1 column 1");
  // A leading zero may not be followed by another digit.
  EXPECT_EQ(error_of("00"), "invalid number at line 1 column 2");
}

TEST(JsonReader, StringsAtTheEdges) {
  EXPECT_EQ(error_of("\"\\u00"), "EOF while parsing a string at line 1 column 5");
  EXPECT_EQ(error_of("\"\\"), "EOF while parsing a string at line 1 column 2");
  EXPECT_EQ(error_of("\"\\ud800"), "EOF while parsing a string at line 1 column 7");
  EXPECT_EQ(error_of("\"\\ud800\\n\""), "unexpected end of hex escape at line 1 column 9");
  // The column in each of these three cases is the closing quote, not the bad byte.
  EXPECT_EQ(error_of("\"\xc3\""), "invalid unicode code point at line 1 column 3");
  EXPECT_EQ(error_of("\"\xed\xa0\x80\""), "invalid unicode code point at line 1 column 5");  // an encoded surrogate
  EXPECT_EQ(error_of("\"\xf4\x90\x80\x80\""), "invalid unicode code point at line 1 column 6");  // above U+10FFFF
  // Invalid UTF-8 is reported at the closing quote, unless an earlier error stops the string.
  EXPECT_EQ(error_of("\"\xff\\x\""), "invalid escape at line 1 column 4");
  // A raw DEL and a well-formed four-byte sequence are both accepted.
  EXPECT_EQ(error_of("\"\x7f\xf0\x9f\x98\x80\""), "<no error>");
}

// Parsing stops at the x in column 14, but the members read before it stay reachable.
TEST(JsonReader, BrokenDocumentsKeepWhatCameBefore) {
  const Document doc = Document::parse("{\"a\": [1, 2, x], \"b\": 3}");
  ASSERT_TRUE(doc.syntax_error());
  EXPECT_EQ(doc.syntax_error()->text(), "expected value at line 1 column 14");
  ObjectCursor o(doc.root());
  ASSERT_TRUE(o.next());
  EXPECT_EQ(o.key(), "a");
  ArrayCursor a(o.value());
  ASSERT_TRUE(a.next());
  EXPECT_EQ(a.value().get_uint(), 1u);
  ASSERT_TRUE(a.next());
  // The cursor still moves onto the broken element, and the error only shows when its value is
  // touched.
  ASSERT_TRUE(a.next());
  EXPECT_THROW(a.value().kind(), Error);
  EXPECT_THROW(o.value().check_complete(), Error);
  EXPECT_THROW(o.next(), Error);  // the object broke off inside its first member

  // Here the colon is missing: the key "b" is still readable, and the error at the 2 in column 14
  // is raised by the value.
  const Document partial = Document::parse("{\"a\": 1, \"b\" 2}");
  ObjectCursor p(partial.root());
  ASSERT_TRUE(p.next());
  ASSERT_TRUE(p.next());
  EXPECT_EQ(p.key(), "b");
  try {
    p.value().kind();
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_EQ(e.text(), "expected `:` at line 1 column 14");
  }
}

TEST(JsonReader, ErrorsInTextOrder) {
  // A wrong type before a later syntax error wins, and the other way round.
  const auto read_bools = [](Value v) {
    read_array(v, [](Value e) { read_bool(e); });
    return v;
  };
  // The type error at the 1 in column 8 comes before the cut-off tru, so it is the one reported.
  EXPECT_EQ(error_of("[true, 1, tru", read_bools), "invalid type: integer `1`, expected a boolean at line 1 column 8");
  // The error points at the comma in column 11 just after the broken literal.
  EXPECT_EQ(error_of("[true, tru, 1]", read_bools), "expected ident at line 1 column 11");
  // A syntax error the reader never looked at still fails the read.
  EXPECT_EQ(error_of("[true, [1, }]", [](Value v) { return v; }), "expected value at line 1 column 12");
  // The reader wants an array, so the root true fails before the trailing false is seen.
  EXPECT_EQ(error_of("true false", read_bools), "invalid type: boolean `true`, expected a sequence at line 1 column 4");
  // The array itself is fine, and the text after it fails at the f in column 4.
  EXPECT_EQ(error_of("[] false", read_bools), "trailing characters at line 1 column 4");
}

struct Pair {
  std::string name;
  std::uint16_t port = 7;
  bool operator==(const Pair&) const = default;
};
// name is marked required by the third member, and port keeps its default of 7 when absent.
constexpr Field<Pair> kPairFields[] = {
    {"name", [](Value v, Pair& p) { p.name = read_string(v); }, true},
    {"port", [](Value v, Pair& p) { p.port = read_uint<std::uint16_t>(v); }},
};
// The name "struct Pair" appears verbatim in length and type errors.
constexpr RecordLayout<Pair> kPair{"struct Pair", kPairFields};

Result<std::vector<Pair>> read_pairs(std::string_view text) {
  return read(text, [](Value v) { return read_vector(v, [](Value e) { return read_record(e, kPair); }); });
}

TEST(JsonReader, RecordsListsAndMaps) {
  // A record can be an object with any key order, where unknown keys like "x" are skipped, or an
  // array read by position. A short array such as ["b"] leaves port at 7.
  auto r = read_pairs(R"([{"port": 1, "name": "a", "x": [{}]}, ["b"], ["c", 3], {"name": "d"}])");
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(*r, (std::vector<Pair>{{"a", 1}, {"b", 7}, {"c", 3}, {"d", 7}}));
  // The missing field is reported at the closing brace in column 12.
  EXPECT_EQ(read_pairs(R"([{"port": 1}])").error().text(), "missing field `name` at line 1 column 12");
  EXPECT_EQ(read_pairs(R"([[]])").error().text(),
            "invalid length 0, expected struct Pair with 2 elements at line 1 column 3");
  EXPECT_EQ(read_pairs(R"([["a", 1 2]])").error().text(), "trailing characters at line 1 column 10");
  EXPECT_EQ(read_pairs(R"([["a", 1,]])").error().text(), "trailing comma at line 1 column 10");
  EXPECT_EQ(read_pairs(R"(["a"])").error().text(), "invalid type: string \"a\", expected struct Pair at line 1 column 4");

  // With a duplicate key the later value wins (b is 3), and begin() yielding "a" shows the map is
  // ordered by key.
  auto m = read(R"({"b": 1, "a": 2, "b": 3})", [](Value v) { return read_map(v, read_uint<std::uint64_t>); });
  ASSERT_TRUE(m);
  EXPECT_EQ(m->size(), 2u);
  EXPECT_EQ(m->begin()->first, "a");
  EXPECT_EQ(m->at("b"), 3u);
}

// Large documents one after another on the same thread (a server's node
// list of a large tailnet is megabytes long): each reads as itself, also a
// broken one and a small one in between.
TEST(JsonReader, LargeDocumentsOneAfterAnotherReadAsThemselves) {
  // Builds "[start,start+1,...]" with count elements. The sums checked below are count*start +
  // count*(count-1)/2, e.g. 200000 from 0 gives 19999900000.
  const auto numbers = [](int count, int start) {
    std::string text = "[";
    for (int i = 0; i < count; ++i) text += (i ? "," : "") + std::to_string(start + i);
    return text + "]";
  };
  const auto sum = [](std::string_view text) {
    return read(text, [](Value v) {
      std::uint64_t total = 0;
      read_array(v, [&](Value e) { total += read_uint<std::uint64_t>(e); });
      return total;
    });
  };
  EXPECT_EQ(*sum(numbers(200'000, 0)), 19'999'900'000u);
  EXPECT_EQ(*sum("[1, 2]"), 3u);
  std::string broken = numbers(150'000, 1);
  // The x sits near the end, so almost the whole document is read before the error.
  broken.insert(broken.size() - 10, "x");
  EXPECT_FALSE(sum(broken));
  EXPECT_EQ(*sum(numbers(100'000, 5)), 5'000'450'000u);
}

// read_enum accepts a bare string or a one-member object whose value is null, and returns the
// index into the names. one_of joins the backticked names with "or".
TEST(JsonReader, EnumerationsAndVariants) {
  constexpr std::string_view kOne[] = {"a"};
  constexpr std::string_view kTwo[] = {"a", "b"};
  EXPECT_EQ(one_of(kOne), "`a`");
  EXPECT_EQ(one_of(kTwo), "`a` or `b`");
  auto pick = [&](std::string_view text) {
    auto r = read(text, [&](Value v) { return read_enum(v, kTwo); });
    return r ? std::to_string(*r) : r.error().text();
  };
  EXPECT_EQ(pick(R"("b")"), "1");
  EXPECT_EQ(pick(R"({"b": null})"), "1");
  EXPECT_EQ(pick(R"("c")"), "unknown variant `c`, expected `a` or `b` at line 1 column 3");
  EXPECT_EQ(pick(R"({"a": null)"), "EOF while parsing an object at line 1 column 10");
  EXPECT_EQ(pick(R"({)"), "EOF while parsing a value at line 1 column 1");
  // The body of an enum object must be null, so an array fails as "expected unit".
  EXPECT_EQ(pick(R"({"a": [1]})"), "invalid type: sequence, expected unit at line 1 column 6");
  EXPECT_EQ(pick(R"(["a"])"), "expected value at line 1 column 1");

  // read_variant needs the object form and hands the matched index and the member's value to the
  // callback.
  auto body = [&](std::string_view text) {
    auto r = read(text, [&](Value v) {
      return read_variant(v, kTwo, [](std::size_t index, Value b) { return std::to_string(index) + read_string(b); });
    });
    return r ? *r : r.error().text();
  };
  EXPECT_EQ(body(R"({"b": "x"})"), "1x");
  EXPECT_EQ(body(R"( {"b": "x"} )"), "1x");
  // A bare string has no body, so it is refused, and this error carries no position.
  EXPECT_EQ(body(R"("b")"), "invalid type: unit variant, expected struct variant");
  // Only one member is allowed, and the error points at the end of the first member's value in
  // column 9.
  EXPECT_EQ(body(R"({"b": "x", "a": "y"})"), "expected value at line 1 column 9");
}

TEST(JsonReader, PositionAfter) {
  EXPECT_EQ(position_after("ab\ncd", 0).column, 0u);
  EXPECT_EQ(position_after("ab\ncd", 2).column, 2u);
  const Position p = position_after("ab\ncd", 3);
  EXPECT_EQ(p.line, 2u);
  EXPECT_EQ(p.column, 0u);
  EXPECT_EQ(position_after("a\n\n\nb", 5).line, 4u);
}

} // namespace
} // namespace tdw::json
