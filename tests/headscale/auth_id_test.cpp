/*
 * Tests the helpers in the headscale client header that need no server: extract_auth_id, which
 * picks a registration id out of pasted text, plus the path encoder and the version comparison.
 * Each table row pairs an input with its expected result, and the input is streamed on failure to
 * name the row.
 */
#include "headscale/client.h"

#include <gtest/gtest.h>

namespace tdw::headscale {
namespace {

TEST(ExtractAuthId, PastedForms) {
  // The rows fix which form wins. A register link's path segment ends at ?, # or /, and an empty
  // segment gives empty instead of a later --key. A key flag's value is taken even when a trailing
  // flag has none. Failing that, the last word is the id. In "max-kunde" the "-k" is matched as
  // the short flag, giving "unde", while a lone word with "-k" in it stays whole.
  const std::pair<const char*, const char*> cases[] = {
      // Registration links
      {"https://hs.example.org/register/AbC123?x=1", "AbC123"},
      {"https://hs.example.org/register/AbC123#top", "AbC123"},
      {"https://hs.example.org/register/AbC123/", "AbC123"},
      {"https://hs.example.org/register/?q --key Zz9", ""},
      {"https://hs.example.org/register/ --key Zz9", ""},
      {"https://hs.example.org/register/", ""},
      // Command lines
      {"headscale nodes register --user ops --auth-id=AbC123", "AbC123"},
      {"headscale nodes register --user ops --auth-id    AbC123", "AbC123"},
      {"headscale nodes register --user ops --key=nodekey:ff00", "nodekey:ff00"},
      {"headscale nodes register -k AbC123 --user ops", "AbC123"},
      {"headscale nodes register --key Zz9 --user ops --auth-id", "Zz9"},
      {"headscale nodes register --user max-kunde", "unde"},
      // Bare ids, one word kept whole even with "-k" in it
      {"  AbC123\n", "AbC123"},
      {"mkey-k7Qx", "mkey-k7Qx"},
      {"--key=AbC123", "AbC123"},
      {"first second third", "third"},
      {" \t\n", ""},
      {"", ""},
  };
  for (const auto& [pasted, id] : cases) EXPECT_EQ(extract_auth_id(pasted), id) << pasted;
}

TEST(HeadscaleHelpers, PathEncodingAndVersions) {
  EXPECT_EQ(encode_path_part("AZaz09-._~"), "AZaz09-._~");
  // Unreserved characters pass through. Everything else, including '/' and each UTF-8 byte of a
  // non-ASCII letter, becomes %XX in upper-case hex.
  EXPECT_EQ(encode_path_part("a b/c?ä"), "a%20b%2Fc%3F%C3%A4");

  EXPECT_TRUE(version_at_least("v0.29.0", 0, 29));
  // A pre-release suffix still counts as its major.minor. Empty text, a word or a lone major
  // number compares false.
  EXPECT_TRUE(version_at_least("0.30.1-rc.1", 0, 29));
  EXPECT_TRUE(version_at_least("v1.0.0", 0, 29));
  EXPECT_FALSE(version_at_least("v0.28.9", 0, 29));
  EXPECT_FALSE(version_at_least("", 0, 29));
  EXPECT_FALSE(version_at_least("dev", 0, 29));
  EXPECT_FALSE(version_at_least("v0", 0, 29));
}

} // namespace
} // namespace tdw::headscale
