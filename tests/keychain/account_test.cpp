/*
 * Checks that account_for builds a keychain account name by joining a scope prefix (dev, tag, user
 * or srv), the scope's parts and the connect kind with "|". Parts are copied as given, with no
 * escaping.
 */
#include "keychain/account.h"

#include <gtest/gtest.h>

namespace tdw::keychain {
namespace {

TEST(KeychainAccount, NamesEveryScopeAndKind) {
  struct Case {
    CredentialScope scope;
    ConnectKind kind;
    const char* account;
  };
  const Case cases[] = {
      {scope::Device{"kunden/42"}, ConnectKind::Ssh, "dev|kunden/42|ssh"},
      {scope::Tag{"kunden", "tag:server"}, ConnectKind::Vnc, "tag|kunden|tag:server|vnc"},
      {scope::Tag{"kunden", "ohne-praefix"}, ConnectKind::Web, "tag|kunden|ohne-praefix|web"},
      {scope::User{"labor", "jörg"}, ConnectKind::Rdp, "user|labor|jörg|rdp"},
      {scope::Server{"labor"}, ConnectKind::Sftp, "srv|labor|sftp"},
      // Parts are joined unescaped, even when they can no longer be told apart.
      {scope::Tag{"a|b", "c"}, ConnectKind::Ssh, "tag|a|b|c|ssh"},
      {scope::Tag{"a", "b|c"}, ConnectKind::Ssh, "tag|a|b|c|ssh"},
      {scope::User{"", ""}, ConnectKind::Ssh, "user|||ssh"},
  };
  // The two Tag cases with a "|" inside a part produce the same name, and empty parts leave
  // adjacent separators.
  for (const Case& c : cases) EXPECT_EQ(account_for(c.scope, c.kind), c.account);
}

} // namespace
} // namespace tdw::keychain
