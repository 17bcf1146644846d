/*
 * Tests per-device metadata and stored credentials. The secret goes into the keychain under the
 * account name from keychain::account_for, and the configuration keeps a CredentialIndexEntry per
 * account; reads go only through that index. Resolving a device's credential tries several scopes,
 * where a device entry beats a tag entry, and tag and user entries beat the server default. A
 * candidate whose keychain read fails is skipped. Metadata changes update the kept snapshot in
 * place, or a copy of it while an earlier snapshot is still held elsewhere.
 */
#include <gtest/gtest.h>

#include "error.h"
#include "keychain/account.h"
#include "support/engine_harness.h"
#include "support/run_sync.h"

namespace tdw {
namespace {

using test::EngineHarness;

// Two tags and a user give the device a candidate in every scope kind that resolution can try.
Device tagged_device() {
  Device d;
  d.key = "srv/5";
  d.server_id = "srv";
  d.name = d.given_name = "box";
  d.tags = {"tag:web", "tag:db"};
  d.user = "ann";
  return d;
}

// Storing the snapshot directly stands in for a refresh, so no server is needed.
void store_snapshot(EngineHarness& h, std::vector<Device> devices) {
  Snapshot s;
  s.devices = std::move(devices);
  h.inner().snapshot.store(s);
}

TEST(DeviceMeta, DefaultsFavoriteAndSnapshotUpdate) {
  EngineHarness h(false);
  // An unknown key yields a default DeviceMeta, not an error.
  EXPECT_EQ(h.core->device_meta("no/such"), DeviceMeta{});
  store_snapshot(h, {tagged_device()});
  // Holding this pointer keeps the current snapshot shared, so the next change must go to a copy
  // and leave this one untouched.
  const SharedSnapshot handed_out = h.inner().snapshot.get(); // as a refresh hands it out

  h.core->set_favorite("srv/5", true);
  EXPECT_TRUE(h.core->device_meta("srv/5").favorite);
  EXPECT_TRUE(h.inner().device("srv/5").meta.favorite);
  EXPECT_TRUE(h.core->snapshot()->devices.at(0).meta.favorite);
  EXPECT_EQ(handed_out->devices.at(0), tagged_device()) << "a snapshot handed out never changes";
  EXPECT_EQ(AppConfig::load(h.config_dir()).devices.count("srv/5"), 1u);
  h.core->set_favorite("srv/5", false);
  // Setting the favorite back to false restores the default meta, and a default entry is removed
  // from the file.
  EXPECT_EQ(AppConfig::load(h.config_dir()).devices.count("srv/5"), 0u); // default again

  DeviceMeta meta;
  // An alias of only spaces is stored as given but is not used as the device name.
  meta.alias = "   ";
  h.core->save_device_meta("srv/5", meta);
  EXPECT_EQ(h.inner().device("srv/5").name, "box");
  EXPECT_EQ(h.core->device_meta("srv/5").alias, "   ");
  // A non-blank alias becomes the name exactly as written, with its spaces kept.
  meta.alias = " Büro ";
  h.core->save_device_meta("srv/5", meta);
  EXPECT_EQ(h.inner().device("srv/5").name, " Büro ");

  // The temporary shared pointer is released at the end of the statement, so no one outside the
  // engine holds the snapshot any more.
  const Snapshot* kept = h.inner().snapshot.get().get();
  h.core->set_favorite("srv/5", true); // none handed out now: changed where it is kept
  // The same address afterwards shows that the change was made in the kept snapshot, not in a
  // copy.
  EXPECT_EQ(h.inner().snapshot.get().get(), kept);
  EXPECT_TRUE(h.core->snapshot()->devices.at(0).meta.favorite);

  // Metadata for a key that no snapshot contains is still stored and can be read back.
  h.core->save_device_meta("unknown/1", meta); // no device: stored all the same
  EXPECT_EQ(h.core->device_meta("unknown/1").alias, " Büro ");
}

TEST(Credentials, SetReadDeleteThroughTheIndex) {
  EngineHarness h(false);
  const CredentialScope device = scope::Device{"srv/5"};
  h.core->set_credential(device, ConnectKind::Ssh, Credential{"", "pw only"});
  EXPECT_EQ(h.core->credential(device, ConnectKind::Ssh), (Credential{"", "pw only"}));
  EXPECT_FALSE(h.core->credential(device, ConnectKind::Vnc));

  // An item without index entry is not looked at.
  h.store->write(keychain::account_for(scope::Server{"srv"}, ConnectKind::Ssh), R"({"username":"u","password":"p"})");
  EXPECT_FALSE(h.core->credential(scope::Server{"srv"}, ConnectKind::Ssh));

  // An empty username together with an empty password deletes the entry; doing so again when
  // nothing is stored does not throw.
  h.core->set_credential(device, ConnectKind::Ssh, Credential{"", ""}); // empty: delete
  EXPECT_FALSE(h.core->credential(device, ConnectKind::Ssh));
  EXPECT_TRUE(h.core->credential_entries().empty());
  h.core->set_credential(device, ConnectKind::Ssh, Credential{"", ""}); // nothing stored: still fine

  // Keychain failures leave the index as it was.
  h.core->set_credential(device, ConnectKind::Rdp, Credential{"u", "p"});
  // With every keychain call failing, both the set and the delete throw. The index still holds
  // only the Rdp entry, so a failed write adds nothing and a failed delete removes nothing.
  h.store->fail_all(true);
  EXPECT_THROW(h.core->set_credential(device, ConnectKind::Vnc, Credential{"u", "p"}), CoreError);
  EXPECT_THROW(h.core->delete_credential(device, ConnectKind::Rdp), CoreError);
  h.store->fail_all(false);
  EXPECT_EQ(h.core->credential_entries().size(), 1u);
}

TEST(Credentials, EntriesAreSortedByAccountWithoutApiKeys) {
  EngineHarness h(false);
  // Saving the server also stores its API key, which must not show up among the entries.
  h.core->save_server(ServerProfile{"srv", "S", "hs.example", std::nullopt, false}, std::string("key"));
  h.core->set_credential(scope::User{"srv", "ann"}, ConnectKind::Ssh, Credential{"a", "1"});
  h.core->set_credential(scope::Tag{"srv", "tag:web"}, ConnectKind::Ssh, Credential{"t", "1"});
  h.core->set_credential(scope::Server{"srv"}, ConnectKind::Vnc, Credential{"s", "1"});
  h.core->set_credential(scope::Device{"srv/5"}, ConnectKind::Ssh, Credential{"d", "1"});
  std::vector<std::string> users;
  for (const auto& e : h.core->credential_entries()) users.push_back(e.username);
  // The expected order follows the account strings, not the order of setting: device, server, tag,
  // then user.
  EXPECT_EQ(users, (std::vector<std::string>{"d", "s", "t", "a"}));
}

TEST(Credentials, ResolutionOrderAndFallThrough) {
  EngineHarness h(false);
  const Device d = tagged_device();
  h.core->set_credential(scope::Server{"srv"}, ConnectKind::Ssh, Credential{"server", "1"});
  h.core->set_credential(scope::Tag{"srv", "tag:db"}, ConnectKind::Ssh, Credential{"db", "1"});
  h.core->set_credential(scope::Device{"srv/5"}, ConnectKind::Vnc, Credential{"vnc", "1"});

  // Only the server and tag:db scopes hold SSH entries, since the device entry is for VNC, so the
  // tag wins and is named in the source text.
  auto resolved = h.inner().resolve_credential(d, ConnectKind::Ssh);
  ASSERT_TRUE(resolved);
  EXPECT_EQ(resolved->credential.username, "db");
  EXPECT_EQ(resolved->source, "Tag tag:db");

  h.core->set_credential(scope::Device{"srv/5"}, ConnectKind::Ssh, Credential{"dev", "1"});
  EXPECT_EQ(h.inner().resolve_credential(d, ConnectKind::Ssh)->source, "Gerät");

  h.core->delete_credential(scope::Device{"srv/5"}, ConnectKind::Ssh);
  h.core->set_credential(scope::User{"srv", "ann"}, ConnectKind::Ssh, Credential{"user", "1"});
  Device untagged = d;
  untagged.tags.clear();
  // With the device entry deleted and no tags left, the user scope supplies the credential.
  EXPECT_EQ(h.inner().resolve_credential(untagged, ConnectKind::Ssh)->source, "Benutzer ann");
  untagged.user.clear(); // no user: the user scope is not tried
  EXPECT_EQ(h.inner().resolve_credential(untagged, ConnectKind::Ssh)->source, "Server-Standard");
  // No scope holds an RDP entry, so the result is empty rather than an error.
  EXPECT_FALSE(h.inner().resolve_credential(d, ConnectKind::Rdp));
}

TEST(Credentials, KeychainErrorsSkipACandidate) {
  EngineHarness h(false);
  const Device d = tagged_device();
  // Index entries whose items the keychain refuses to read.
  const std::string device_account = keychain::account_for(scope::Device{"srv/5"}, ConnectKind::Ssh);
  const std::string user_account = keychain::account_for(scope::User{"srv", "ann"}, ConnectKind::Ssh);
  h.store->write(device_account, R"({"username":"dev","password":"1"})");
  h.store->write(user_account, R"({"username":"user","password":"1"})");
  // The index is edited directly so that both entries exist without set_credential being called.
  h.inner().config.write([&](AppConfig& c) {
    c.credentials[device_account] = CredentialIndexEntry{scope::Device{"srv/5"}, ConnectKind::Ssh, "dev"};
    c.credentials[user_account] = CredentialIndexEntry{scope::User{"srv", "ann"}, ConnectKind::Ssh, "user"};
  });
  // The device item now fails to read, so resolution moves on to the user scope; the tag scopes
  // hold nothing in this test.
  h.store->fail(device_account);
  const auto resolved = h.inner().resolve_credential(d, ConnectKind::Ssh);
  ASSERT_TRUE(resolved);
  EXPECT_EQ(resolved->source, "Benutzer ann");
  EXPECT_EQ(resolved->scope, (CredentialScope{scope::User{"srv", "ann"}}));
}

TEST(Credentials, ResolveOperationNeedsAKnownDevice) {
  EngineHarness h(false);
  // The operation looks the key up in the snapshot first and throws while there is none.
  EXPECT_THROW(test::run_sync(h.core->resolve_credential("srv/5", ConnectKind::Ssh)), CoreError);
  store_snapshot(h, {tagged_device()});
  h.core->set_credential(scope::Server{"srv"}, ConnectKind::Ssh, Credential{"s", "p"});
  const auto resolved = test::run_sync(h.core->resolve_credential("srv/5", ConnectKind::Ssh));
  ASSERT_TRUE(resolved);
  EXPECT_EQ(resolved->credential, (Credential{"s", "p"}));
}

} // namespace
} // namespace tdw
