// The fixed text rules of the administration pages: trimming, the tag list
// of a new key, and how pre-auth keys read in the table.

#include <gtest/gtest.h>

#include "admin/admin_text.h"

namespace tdw::app::admin {
namespace {

// Unicode space separators (here no-break, em and narrow no-break spaces) and tabs go from both
// ends, inner spaces and line feeds stay, and an all-blank text gives a null string.
TEST(AdminText, TrimsSpaceSeparatorsAndTabsButNotLineBreaks) {
  const struct {
    QString in;
    QString out;
  } cases[] = {
      {QStringLiteral("  ops\t"), QStringLiteral("ops")},
      {QStringLiteral("\u00a0\u2003ops\u202f"), QStringLiteral("ops")},
      {QStringLiteral("a b"), QStringLiteral("a b")},
      {QStringLiteral("\nops\n"), QStringLiteral("\nops\n")},
      {QStringLiteral(" \t "), QString()},
  };
  for (const auto& c : cases) EXPECT_EQ(trimmedHorizontal(c.in), c.out) << c.in.toStdString();
}

TEST(AdminText, TagsSplitAtCommasAndBlanksOnly) {
  EXPECT_EQ(splitTags(QStringLiteral("tag:a,,tag:b  tag:c")),
            (std::vector<std::string>{"tag:a", "tag:b", "tag:c"}));
  // Tabs are not separators, so a\tb stays one tag; an input of only commas and spaces gives no
  // tags.
  EXPECT_EQ(splitTags(QStringLiteral("a\tb, c")), (std::vector<std::string>{"a\tb", "c"}));
  EXPECT_TRUE(splitTags(QStringLiteral("  , ")).empty());
}

TEST(AdminText, KeysUpTo16CharactersShowWholeLongerOnesAbbreviated) {
  EXPECT_EQ(abbreviatedKey(QStringLiteral("0123456789abcdef")), QStringLiteral("0123456789abcdef"));
  // Seventeen characters become the first ten, an ellipsis and the last four.
  EXPECT_EQ(abbreviatedKey(QStringLiteral("0123456789abcdefg")), QStringLiteral("0123456789…defg"));
  // Characters, not UTF-16 units: 16 characters of which one is outside the BMP.
  const QString wide = QStringLiteral("0123456789abcde") + QString::fromUcs4(U"\U0001F511", 1);
  EXPECT_EQ(abbreviatedKey(wide), wide);
}

TEST(AdminText, MaskedKeysAreThoseListedByPrefixOnly) {
  // A key ending in *** counts as masked; a full key or a bare hex id does not.
  EXPECT_TRUE(isMaskedKey("hskey-auth-Ab3dE6gH9jKl-***"));
  EXPECT_FALSE(isMaskedKey("hskey-auth-Ab3dE6gH9jKl-Zx8vQ2wE7rT5yU1iO4pL"));
  EXPECT_FALSE(isMaskedKey("7f3a9c"));
}

bn::HsPreAuthKey key(bool reusable, bool ephemeral, bool used, bool expired) {
  bn::HsPreAuthKey k;
  k.reusable = reusable;
  k.ephemeral = ephemeral;
  k.used = used;
  k.expired = expired;
  return k;
}

// Expired wins over used in the status; a used single-use key is no longer active while a used
// reusable one is; and with the toggle off exactly the active keys are listed.
TEST(AdminText, TypeStatusAndListingOfPreAuthKeys) {
  const struct {
    bn::HsPreAuthKey key;
    const char* type;
    const char* status;
    bool active;
    bool listed; // with the toggle off; every key is listed with it on
  } cases[] = {
      {key(false, false, false, false), "einmalig", "aktiv", true, true},
      {key(true, false, true, false), "mehrfach", "aktiv, benutzt", true, true},
      {key(false, true, true, false), "einmalig, flüchtig", "benutzt", false, false},
      {key(true, true, false, true), "mehrfach, flüchtig", "abgelaufen", false, false},
      {key(true, false, true, true), "mehrfach", "abgelaufen", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    EXPECT_EQ(keyType(c.key), QString::fromUtf8(c.type));
    EXPECT_EQ(keyStatus(c.key).text, QString::fromUtf8(c.status));
    EXPECT_EQ(keyStatus(c.key).active, c.active);
    EXPECT_EQ(isListed(c.key, false), c.listed);
    EXPECT_TRUE(isListed(c.key, true));
  }
}

} // namespace
} // namespace tdw::app::admin
