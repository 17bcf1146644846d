/*
 * Checks the demo text helpers: lossy UTF-8 repair, the validity test, splitting at Unicode white
 * space and lower-casing.
 */
#include <gtest/gtest.h>

#include "demo/text.h"

namespace tdw::demo {
namespace {

constexpr const char* R = "\xEF\xBF\xBD"; // U+FFFD

// Each maximal invalid subpart becomes one replacement: a truncated sequence counts once, while
// bytes that can never start a valid sequence count one each.
TEST(DemoText, Utf8LossyReplacesMaximalSubparts) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"plain ä € 😀", "plain ä € 😀"},
      {"a\xFF" "b", std::string("a") + R + "b"},
      {"\xC0\xAF", std::string(R) + R},              // overlong: each byte
      {"\xE2\x82", R},                               // truncated: one replacement
      {"\xE2\x82" "x", std::string(R) + "x"},
      {"\xED\xA0\x80", std::string(R) + R + R},      // surrogate
      {"\xF4\x90\x80\x80", std::string(R) + R + R + R}, // above U+10FFFF
      {"\xF0\x9F\x98", R},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_lossy(c.in), c.out) << c.in;
    // Valid exactly when repair changes nothing.
    EXPECT_EQ(is_valid_utf8(c.in), c.in == c.out) << c.in;
  }
}

TEST(DemoText, SplitWordsAtUnicodeWhiteSpace) {
  // Multi-byte white space separates words just as tab and space do.
  EXPECT_EQ(split_words("  GET\t/x \xC2\xA0HTTP/1.1\xE3\x80\x80"),
            (std::vector<std::string_view>{"GET", "/x", "HTTP/1.1"}));
  EXPECT_TRUE(split_words(" \r ").empty());
}

TEST(DemoText, LowerCase) {
  EXPECT_EQ(to_lower("Kasse 1 · Café RÖSTEREI ÆΣД"), "kasse 1 · café rösterei æσд");
  // Bytes that are not valid UTF-8 pass through unchanged.
  EXPECT_EQ(to_lower("a\xFF"), "a\xFF");
}

} // namespace
} // namespace tdw::demo
