/*
 * Checks the time and text helpers in util and the server URL helpers in config. It covers RFC
 * 3339 parsing and formatting in Unix seconds, overflow-free differences, shell quoting, argument
 * splitting, Unicode trimming, and the normalised URL and authority forms.
 */
#include "config/server_url.h"
#include "util.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace tdw {
namespace {

// Every offset resolves to the same instant: 12:00 at +02:00 and 08:30 at -01:30 are both 10:00Z.
// Fractions are truncated and surrounding white space is allowed. A missing offset, an impossible
// date, hour 24, trailing text, an empty fraction or year 0001 each give nullopt.
TEST(ParseTime, Cases) {
  const std::optional<Time> kMay1 = 1714557600;
  const struct {
    const char* text;
    std::optional<Time> want;
  } cases[] = {
      {"2024-05-01T10:00:00Z", kMay1},
      {"2024-05-01T12:00:00+02:00", kMay1},
      {"2024-05-01T08:30:00-01:30", kMay1},
      {"2024-05-01T10:00:00.999Z", kMay1},
      {"2024-05-01T10:00:00.123456789Z", kMay1},
      {"  2024-05-01T10:00:00Z\n", kMay1},
      {"1969-12-31T23:59:59Z", -1},
      {"0001-01-01T00:00:00Z", std::nullopt},
      {"0001-01-01 anything", std::nullopt},
      {"", std::nullopt},
      {" \t ", std::nullopt},
      {"2024-05-01", std::nullopt},
      {"2024-05-01T10:00:00", std::nullopt},
      {"2024-02-30T10:00:00Z", std::nullopt},
      {"2024-05-01T24:00:00Z", std::nullopt},
      {"2024-05-01T10:00:00Zjunk", std::nullopt},
      {"2024-05-01T10:00:00.Z", std::nullopt},
      {"yesterday", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(util::parse_time(c.text), c.want) << c.text;
}

TEST(ToRfc3339, Cases) {
  EXPECT_EQ(util::to_rfc3339(0), "1970-01-01T00:00:00Z");
  EXPECT_EQ(util::to_rfc3339(1714557600), "2024-05-01T10:00:00Z");
  // -86401 is one day and one second before the epoch, so it formats as 1969-12-30T23:59:59Z.
  // Instants after year 9999, and INT64_MIN, format as the epoch. The loop checks that formatting
  // and parsing round-trip.
  EXPECT_EQ(util::to_rfc3339(-86401), "1969-12-30T23:59:59Z");
  EXPECT_EQ(util::to_rfc3339(253402300799), "9999-12-31T23:59:59Z");
  EXPECT_EQ(util::to_rfc3339(253402300800), "1970-01-01T00:00:00Z");
  EXPECT_EQ(util::to_rfc3339(INT64_MIN), "1970-01-01T00:00:00Z");
  for (Time t : {Time{951782400}, Time{-2208988800}, Time{4102444799}})
    EXPECT_EQ(util::parse_time(util::to_rfc3339(t)), t);
}

// The result is later minus earlier, clamped at zero and computed without overflow. Over the full
// Time range it gives the largest uint64.
TEST(SecondsAfter, Cases) {
  constexpr Time kMin = std::numeric_limits<Time>::min();
  constexpr Time kMax = std::numeric_limits<Time>::max();
  const struct {
    Time earlier, later;
    std::uint64_t want;
  } cases[] = {
      {100, 160, 60},
      {160, 100, 0},
      {7, 7, 0},
      {-5, 5, 10},
      {kMin, kMax, std::numeric_limits<std::uint64_t>::max()},
      {kMax, kMin, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(util::seconds_after(c.earlier, c.later), c.want) << c.earlier << " → " << c.later;
  }
}

// Words made only of safe characters stay bare, including a leading dash. Anything else is wrapped
// in single quotes, with an embedded quote written as '\''. Non-ASCII letters and a leading ~ are
// quoted too.
TEST(ShellQuote, Cases) {
  const struct {
    const char* word;
    const char* want;
  } cases[] = {
      {"admin", "admin"},
      {"user@host.example:2222", "user@host.example:2222"},
      {"a%+=:,./_-9", "a%+=:,./_-9"},
      {"", "''"},
      {"it's", "'it'\\''s'"},
      {"two words", "'two words'"},
      {"$HOME", "'$HOME'"},
      {"*", "'*'"},
      {"jürgen", "'jürgen'"},
      {"-oProxyCommand=x", "-oProxyCommand=x"},
      // zsh expands "=cmd" to the command's path, also after "=" or ":" in
      // words it reads as assignments.
      {"=sh", "'=sh'"},
      {"opt==sh", "'opt==sh'"},
      {"PATH=a:=sh", "'PATH=a:=sh'"},
      {"a=b=c", "a=b=c"},
      {"~root", "'~root'"},
  };
  for (const auto& c : cases) EXPECT_EQ(util::shell_quote(c.word), c.want) << c.word;
}

// Quotes are removed and join adjacent text. Inside double quotes a backslash escapes the next
// character; inside single quotes it is literal. An unclosed quote runs to the end, a trailing
// backslash is dropped, and Unicode white space separates words.
TEST(SplitArgs, Cases) {
  using Words = std::vector<std::string>;
  const struct {
    const char* line;
    Words want;
  } cases[] = {
      {"-p  2222", {"-p", "2222"}},
      {"a\"b c\"d", {"ab cd"}},
      {"''", {""}},
      {"\"say \\\"hi\\\"\"", {"say \"hi\""}},
      {"'a\\b'", {"a\\b"}},
      {"a\\ b", {"a b"}},
      {"x \"open rest", {"x", "open rest"}},
      {"end\\", {"end"}},
      {"\\", {}},
      {"", {}},
      {" \t\u00a0 ", {}},
      {"a\u3000b", {"a", "b"}},
      {"\"\\n\"", {"n"}},
      {"-o 'StrictHostKeyChecking no'", {"-o", "StrictHostKeyChecking no"}},
  };
  for (const auto& c : cases) EXPECT_EQ(util::split_args(c.line), c.want) << c.line;
}

// trim and is_blank treat Unicode white space, such as the no-break, em and ideographic spaces and
// the line separator, the same as ASCII white space.
TEST(Trim, UnicodeWhiteSpace) {
  EXPECT_EQ(util::trim("\u00a0\u2003 name \u3000\n"), "name");
  EXPECT_EQ(util::trim("ä"), "ä");
  EXPECT_TRUE(util::is_blank(" \u2028"));
  EXPECT_FALSE(util::is_blank(" x "));
}

TEST(NormalizeUrl, Cases) {
  EXPECT_EQ(config::normalize_url("  https://hs.example.com///  "), "https://hs.example.com");
  EXPECT_EQ(config::normalize_url("hs.example.com"), "https://hs.example.com");
  EXPECT_EQ(config::normalize_url("http://10.0.0.1:8080/"), "http://10.0.0.1:8080");
  EXPECT_EQ(config::normalize_url(" / "), "https://");
  EXPECT_EQ(config::normalize_url("HTTPS://HS"), "https://HTTPS://HS");
}

// The scheme and path are dropped and the host is lowercased, non-ASCII letters included. A port
// is kept only when it is not the scheme's default; without a scheme, 443 counts as the default.
TEST(UrlAuthority, Cases) {
  EXPECT_EQ(config::url_authority("https://HS.Example.com:443/path"), "hs.example.com");
  EXPECT_EQ(config::url_authority("http://hs.example.com:80"), "hs.example.com");
  EXPECT_EQ(config::url_authority("https://hs.example.com:80"), "hs.example.com:80");
  EXPECT_EQ(config::url_authority("hs.example.com:8443/x/y"), "hs.example.com:8443");
  EXPECT_EQ(config::url_authority("hs.example.com:443"), "hs.example.com");
  EXPECT_EQ(config::url_authority("https://MÜNCHEN.example"), "münchen.example");
}

} // namespace
} // namespace tdw
