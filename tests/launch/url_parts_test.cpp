/*
 * Checks the helpers that build and clean URLs with fixed inputs: escaping of user text, the
 * user:password@ part, bracketing of IPv6 hosts, removal of credentials from messages, and lossy
 * UTF-8 repair.
 */
#include "launch/url_parts.h"

#include <gtest/gtest.h>

#include "utf8.h"

namespace tdw::launch {
namespace {

TEST(PercentEncode, KeepsUnreservedAndEscapesEveryOtherByte) {
  EXPECT_EQ(percent_encode("AZaz09-._~"), "AZaz09-._~");
  EXPECT_EQ(percent_encode("a b"), "a%20b");
  EXPECT_EQ(percent_encode("p@ss:w/rd"), "p%40ss%3Aw%2Frd");
  // Non-ASCII text is escaped byte by byte in its UTF-8 form: ö is the two bytes C3 B6.
  EXPECT_EQ(percent_encode("Jörg"), "J%C3%B6rg");
  EXPECT_EQ(percent_encode("fd7a::1:3390"), "fd7a%3A%3A1%3A3390");
}

TEST(Userinfo, CombinesUserAndPassword) {
  using O = std::optional<std::string>;
  struct Case {
    O user, password;
    std::string expected;
  };
  // A password without a user gives a leading colon; the result is empty only when the password is
  // absent and the user is empty or absent.
  const Case cases[] = {
      {"alice", "secret", "alice:secret@"},
      {"alice", "", "alice:@"}, // an empty password still counts
      {"alice", std::nullopt, "alice@"},
      {"", "secret", ":secret@"},
      {std::nullopt, "secret", ":secret@"},
      {"", std::nullopt, ""},
      {std::nullopt, std::nullopt, ""},
      {"Jörg M", "a@b:c", "J%C3%B6rg%20M:a%40b%3Ac@"},
  };
  for (const auto& c : cases) EXPECT_EQ(userinfo(c.user, c.password), c.expected);
}

TEST(HostForUrl, BracketsOnlyBareIpv6) {
  EXPECT_EQ(host_for_url("100.64.0.7"), "100.64.0.7");
  EXPECT_EQ(host_for_url("nas.tail.ts.net"), "nas.tail.ts.net");
  EXPECT_EQ(host_for_url("fd7a:115c::7"), "[fd7a:115c::7]");
  // Input that is already bracketed is left as it is, so it never gets a second pair of brackets.
  EXPECT_EQ(host_for_url("[fd7a:115c::7]"), "[fd7a:115c::7]");
}

TEST(StripUserinfo, RemovesUserPartsOfUrlsInText) {
  EXPECT_EQ(strip_userinfo("xdg-open: no method available for opening 'vnc://alice:pw@host:5900'"),
            "xdg-open: no method available for opening 'vnc://host:5900'");
  // Only the part between :// and the @ before the host is removed; an @ in the path after the
  // host stays.
  EXPECT_EQ(strip_userinfo("sftp://bob@[fd7a::1]:22 and http://x/a@b"), "sftp://[fd7a::1]:22 and http://x/a@b");
  EXPECT_EQ(strip_userinfo("mail me at a@b, no URL here"), "mail me at a@b, no URL here");
}

TEST(Utf8, LossyReplacesEachBrokenSequence) {
  EXPECT_TRUE(util::is_valid_utf8("Schlüssel →"));
  // \xC3 starts a two-byte sequence that ends early.
  EXPECT_FALSE(util::is_valid_utf8("\xC3"));
  EXPECT_FALSE(util::is_valid_utf8("\xED\xA0\x80")); // surrogate
  EXPECT_EQ(util::utf8_lossy("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(util::utf8_lossy("\xE2\x86"), "\xEF\xBF\xBD"); // truncated sequence: one replacement
}

} // namespace
} // namespace tdw::launch
