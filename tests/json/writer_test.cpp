/*
 * Tests JSON output: PrettyWriter indents nested values by two spaces, keeps empty containers as
 * {} on one line and writes keys followed by ": ". append_quoted escapes strings.
 */
#include "json/writer.h"

#include <gtest/gtest.h>

namespace tdw::json {
namespace {

TEST(JsonWriter, PrettyLayout) {
  PrettyWriter w;
  w.begin_object();
  w.key("a");
  w.begin_array();
  w.begin_object();
  w.end_object();
  w.begin_array();
  w.uint(18446744073709551615u);
  w.end_array();
  w.null();
  w.end_array();
  w.key("b\"");
  w.boolean(false);
  w.end_object();
  EXPECT_EQ(w.text(),
            "{\n  \"a\": [\n    {},\n    [\n      18446744073709551615\n    ],\n    null\n  ],\n  \"b\\\"\": false\n}");
}

TEST(JsonWriter, StringEscapes) {
  std::string out;
  append_quoted(out, std::string_view("\"\\/\b\t\n\f\r\x01\x1f\x7f\xc3\xa4\0", 14));
  EXPECT_EQ(out, std::string("\"\\\"\\\\/\\b\\t\\n\\f\\r\\u0001\\u001f\x7f\xc3\xa4\\u0000\""));
}

} // namespace
} // namespace tdw::json
