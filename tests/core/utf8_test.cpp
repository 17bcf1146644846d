/*
 * Checks the UTF-8 helpers. It covers lossy decoding that replaces bad bytes with U+FFFD, a
 * validity check that agrees with it, splitting and lowercasing across Unicode white space and
 * letters, and the position and length reported for the first fault.
 */
#include <gtest/gtest.h>

#include "utf8.h"

namespace tdw::util {
namespace {

constexpr const char* R = "\xEF\xBF\xBD"; // U+FFFD

// A truncated but otherwise valid prefix becomes a single replacement. Overlong forms, surrogates
// and values above U+10FFFF fail at their first byte, so each byte gets its own replacement.
TEST(Utf8, Utf8LossyReplacesMaximalSubparts) {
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
    // Input counts as valid exactly when lossy decoding leaves it unchanged.
    EXPECT_EQ(is_valid_utf8(c.in), c.in == c.out) << c.in;
  }
}

TEST(Utf8, SplitWordsAtUnicodeWhiteSpace) {
  EXPECT_EQ(split_white_space("  GET\t/x \xC2\xA0HTTP/1.1\xE3\x80\x80"),
            (std::vector<std::string_view>{"GET", "/x", "HTTP/1.1"}));
  EXPECT_TRUE(split_white_space(" \r ").empty());
}

TEST(Utf8, LowerCase) {
  EXPECT_EQ(to_lower("MÜNCHEN.Example"), "münchen.example");
  EXPECT_EQ(to_lower("Kasse 1 · Café RÖSTEREI ÆΣД"), "kasse 1 · café rösterei æσд");
  // Invalid bytes pass through to_lower unchanged.
  EXPECT_EQ(to_lower("a\xFF"), "a\xFF");
}

TEST(Utf8, FaultPositions) {
  auto fault = [](std::string_view text) {
    return find_utf8_fault({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  };
  EXPECT_FALSE(fault("ok ä"));
  // E2 starts a three-byte sequence, but 28 is no continuation byte. The fault is therefore the
  // lone lead byte at index 2, with length 1, and it is not incomplete. A sequence cut off at the
  // end instead reports its whole length and is marked incomplete.
  const auto bad = fault("ab\xE2\x28x");
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->index, 2u);
  EXPECT_EQ(bad->length, 1u);
  EXPECT_FALSE(bad->incomplete);
  const auto cut = fault("a\xF0\x9F\x98");
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->index, 1u);
  EXPECT_EQ(cut->length, 3u);
  EXPECT_TRUE(cut->incomplete);
}

} // namespace
} // namespace tdw::util
