/*
 * Tests the core's server-profile operations through an EngineHarness. These are saving (URL
 * normalising, id assignment, API keys in the keychain), refusing blank input, building an API
 * client, deleting with cleanup, reordering and probing a server over HTTP. Most tests call core
 * methods and then check both the in-memory server list and the config reloaded from disk with
 * AppConfig::load. The fake store's fail switches simulate keychain refusals. The probe test runs
 * against a local HttpTestServer whose routes are replaced between calls, and waits on
 * test_server's asynchronous result through run_sync.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "error.h"
#include "support/engine_harness.h"
#include "support/http_test_server.h"
#include "support/run_sync.h"

namespace tdw {
namespace {

using test::EngineHarness;
using test::HttpTestServer;

// Sets only id, name and url; an empty id asks save_server to assign a new one.
ServerProfile profile(std::string id, std::string name, std::string url) {
  ServerProfile p;
  p.id = std::move(id);
  p.name = std::move(name);
  p.url = std::move(url);
  return p;
}

// Keeps list order, so one vector comparison checks both membership and ordering.
std::vector<std::string> ids(const std::vector<ServerProfile>& servers) {
  std::vector<std::string> out;
  for (const auto& s : servers) out.push_back(s.id);
  return out;
}

// Matches the shape of ids the core assigns: exactly eight lowercase hex digits, so "local" (five
// characters) or "Local" fail.
bool is_new_id(const std::string& id) {
  return id.size() == 8 && id.find_first_not_of("0123456789abcdef") == std::string::npos;
}

TEST(Servers, SaveNormalisesAndAssignsIds) {
  EngineHarness h(false);
  ServerProfile p = profile("", "Büro", " 10.0.0.5:8080/ ");
  // A headplane URL of only blanks is stored as absent, not kept as text.
  p.headplane_url = "   ";
  const ServerProfile saved = h.core->save_server(p, std::nullopt);
  EXPECT_TRUE(is_new_id(saved.id));
  EXPECT_EQ(saved.url, "https://10.0.0.5:8080");
  EXPECT_FALSE(saved.headplane_url);
  EXPECT_FALSE(saved.has_api_key);

  // The id "local" is replaced by a fresh one, while "Local" below is kept as given, so that check
  // is case-sensitive.
  const ServerProfile local = h.core->save_server(profile("local", " Lokal ", "hs.example"), std::nullopt);
  EXPECT_TRUE(is_new_id(local.id));
  EXPECT_EQ(local.name, " Lokal "); // stored as passed
  const ServerProfile cased = h.core->save_server(profile("Local", "L", "hs.example"), std::nullopt);
  EXPECT_EQ(cased.id, "Local");
  EXPECT_EQ(ids(h.core->servers()), (std::vector<std::string>{saved.id, local.id, "Local"}));

  // An existing id is replaced in place.
  h.core->save_server(profile(local.id, "Neu", "https://new.example"), std::nullopt);
  const auto servers = h.core->servers();
  EXPECT_EQ(ids(servers), (std::vector<std::string>{saved.id, local.id, "Local"}));
  EXPECT_EQ(servers[1].name, "Neu");
  // Saving a server also marks the config as onboarded on disk.
  EXPECT_TRUE(AppConfig::load(h.config_dir()).onboarded);
}

// The name is checked before the URL: the first call has both blank and reports the name.
TEST(Servers, SaveRefusesBlankNameThenBlankUrl) {
  EngineHarness h(false);
  try {
    h.core->save_server(profile("", "  ", ""), std::nullopt);
    FAIL();
  } catch (const CoreError& e) {
    EXPECT_EQ(e.message(), "Bitte einen Namen angeben");
  }
  try {
    // A tab and a space count as a blank URL.
    h.core->save_server(profile("", "n", " \t"), std::nullopt);
    FAIL();
  } catch (const CoreError& e) {
    EXPECT_EQ(e.message(), "Bitte eine Server-URL angeben");
  }
  // Neither refused save left a profile behind.
  EXPECT_TRUE(h.core->servers().empty());
}

TEST(Servers, ApiKeysGoToTheKeychainTrimmedAndAreIndexed) {
  EngineHarness h(false);
  // The key is trimmed before the keychain write; the returned profile only reports has_api_key.
  const ServerProfile s = h.core->save_server(profile("srv", "S", "hs.example"), std::string("  secret \n"));
  EXPECT_TRUE(s.has_api_key);
  EXPECT_EQ(h.inner().api_key("srv"), "secret");
  EXPECT_TRUE(h.core->credential_entries().empty()); // API keys are not listed
  // API keys are left out of credential_entries but still indexed in the config under "api|" plus
  // the server id.
  EXPECT_EQ(AppConfig::load(h.config_dir()).credentials.count("api|srv"), 1u);

  // Absent leaves the key, blank removes it.
  EXPECT_TRUE(h.core->save_server(profile("srv", "S", "hs.example"), std::nullopt).has_api_key);
  // A blank string deletes the stored key, whereas nullopt in the call before keeps it.
  EXPECT_FALSE(h.core->save_server(profile("srv", "S", "hs.example"), std::string(" ")).has_api_key);
  EXPECT_FALSE(h.inner().api_key("srv"));
  EXPECT_FALSE(h.core->servers().at(0).has_api_key);

  // A refused keychain write changes nothing.
  h.store->fail_all(true);
  // The keychain refusal throws and the new profile is not added, so only "srv" remains.
  EXPECT_THROW(h.core->save_server(profile("", "T", "t.example"), std::string("k")), CoreError);
  h.store->fail_all(false);
  EXPECT_EQ(h.core->servers().size(), 1u);
}

// The error for a profile without a key names it by its display name, not by its id.
TEST(Servers, ApiClientNeedsAProfileAndAKey) {
  EngineHarness h(false);
  h.core->save_server(profile("srv", "Büro", "hs.example"), std::nullopt);
  try {
    h.inner().api_client("nope");
    FAIL();
  } catch (const CoreError& e) {
    EXPECT_EQ(e.message(), "Nicht gefunden: Server nope");
  }
  try {
    h.inner().api_client("srv");
    FAIL();
  } catch (const CoreError& e) {
    EXPECT_EQ(e.message(), "Headscale-API: Für „Büro“ ist kein API-Key hinterlegt");
  }
  // A refused, empty or non-UTF-8 item counts as no key.
  h.store->write("api|refused", "k");
  h.store->fail("api|refused");
  h.store->write("api|binary", "\xff\xfe");
  h.store->write("api|empty", "");
  for (const char* id : {"refused", "binary", "empty"}) EXPECT_FALSE(h.inner().api_key(id)) << id;
}

// "srv1" is a prefix of "srv10", so deleting srv1 must match whole server ids and leave "srv10/7"
// in place.
TEST(Servers, DeleteRemovesProfileKeyAndDeviceMetadataOfThatServer) {
  EngineHarness h(false);
  h.core->save_server(profile("srv1", "A", "a.example"), std::string("k"));
  h.core->save_server(profile("srv10", "B", "b.example"), std::nullopt);
  DeviceMeta meta;
  meta.notes = "n";
  h.core->save_device_meta("srv1/7", meta);
  h.core->save_device_meta("srv10/7", meta);
  h.core->set_credential(scope::Server{"srv1"}, ConnectKind::Ssh, Credential{"u", "p"});

  // The failing keychain delete does not stop the deletion; the index entry still goes.
  h.store->fail("api|srv1"); // a failing keychain delete is ignored
  h.core->delete_server("srv1");
  EXPECT_EQ(ids(h.core->servers()), std::vector<std::string>{"srv10"});
  const AppConfig stored = AppConfig::load(h.config_dir());
  EXPECT_EQ(stored.devices.count("srv1/7"), 0u);
  EXPECT_EQ(stored.devices.count("srv10/7"), 1u);
  EXPECT_EQ(stored.credentials.count("api|srv1"), 0u);
  // Only the api| entry is removed; the ssh credential scoped to srv1 stays.
  EXPECT_EQ(stored.credentials.count("srv|srv1|ssh"), 1u); // other credentials stay

  // Removing the file first shows that delete_server writes the config even when the id matches
  // nothing.
  std::filesystem::remove(h.config_dir() / "config.json");
  h.core->delete_server("unknown"); // still saves
  EXPECT_TRUE(std::filesystem::exists(h.config_dir() / "config.json"));
}

// Targets past the end clamp to the last slot, so 4294967295 moves "c" to the end; an unknown id
// leaves the order unchanged.
TEST(Servers, MoveClampsTheTarget) {
  EngineHarness h(false);
  for (const char* id : {"a", "b", "c"}) h.core->save_server(profile(id, id, "x.example"), std::nullopt);
  h.core->move_server("c", 0);
  EXPECT_EQ(ids(h.core->servers()), (std::vector<std::string>{"c", "a", "b"}));
  h.core->move_server("c", 4294967295u);
  EXPECT_EQ(ids(h.core->servers()), (std::vector<std::string>{"a", "b", "c"}));
  h.core->move_server("zz", 0);
  EXPECT_EQ(ids(h.core->servers()), (std::vector<std::string>{"a", "b", "c"}));
}

// The config with two profiles sharing id "d" is written directly, bypassing save_server, and a
// new core with an in-memory keychain loads it.
TEST(Servers, DuplicateIdsActOnTheFirstAndDeleteRemovesAll) {
  EngineHarness h(false);
  AppConfig config;
  config.servers = {profile("d", "first", "a.example"), profile("d", "second", "b.example")};
  AppConfig::save(config, h.config_dir());
  auto core = Core::create(h.config_dir().string(), (h.dir / "cache").string(), std::nullopt,
                           Core::Seams{std::make_unique<keychain::MemoryStore>(), nullptr});
  // Saving replaces only the first profile with that id, while delete below removes both.
  core->save_server(profile("d", "renamed", "a.example"), std::nullopt);
  EXPECT_EQ(core->servers()[0].name, "renamed");
  EXPECT_EQ(core->servers()[1].name, "second");
  core->delete_server("d");
  EXPECT_TRUE(core->servers().empty());
}

TEST(ServerTest, ReportsReachabilityVersionAndNodes) {
  HttpTestServer api;
  api.route("GET", "/version", {200, R"({"version":"v0.26.1"})"});
  api.route("GET", "/api/v1/node", {200, test::nodes_json({test::NodeJson{.id = 1}, test::NodeJson{.id = 2}})});
  EngineHarness h(false);

  // The trailing slash on the base URL is accepted, and the key is sent with its blanks.
  ServerTestResult r = test::run_sync(h.core->test_server(api.base_url() + "/", std::string(" k "), std::nullopt));
  EXPECT_TRUE(r.reachable);
  EXPECT_EQ(r.version, "v0.26.1");
  EXPECT_EQ(r.api_ok, true);
  EXPECT_EQ(r.node_count, 2u);
  EXPECT_EQ(r.message, "Verbunden mit Headscale v0.26.1 – 2 Geräte");
  // Sent untrimmed (the server's header parser drops the trailing space).
  EXPECT_EQ(api.requests().back().header("authorization"), "Bearer  k");

  // Without a key, api_ok is false and the message says only local data is available.
  r = test::run_sync(h.core->test_server(api.base_url(), std::nullopt, std::nullopt));
  EXPECT_EQ(r.message, "Server erreichbar (Headscale v0.26.1). Ohne API-Key nur lokale Daten.");
  EXPECT_FALSE(r.api_ok);

  // With /version answering 404 the probe falls back to /health, so the server is reachable but
  // has no version.
  api.route("GET", "/version", {404, ""});
  api.route("GET", "/health", {200, ""});
  r = test::run_sync(h.core->test_server(api.base_url(), std::nullopt, std::nullopt));
  EXPECT_TRUE(r.reachable);
  EXPECT_FALSE(r.version);
  EXPECT_EQ(r.message, "Server erreichbar. Ohne API-Key nur lokale Daten.");

  // A blank key argument falls back to the stored key of the server.
  h.core->save_server(profile("srv", "S", api.base_url()), std::string("stored"));
  api.route("GET", "/api/v1/node", {401, ""});
  // A blank key together with a server id makes the probe use that server's stored key; the 401
  // leaves reachable true but api_ok false.
  r = test::run_sync(h.core->test_server(api.base_url(), std::string("  "), std::string("srv")));
  EXPECT_EQ(api.requests().back().header("authorization"), "Bearer stored");
  EXPECT_TRUE(r.reachable);
  EXPECT_EQ(r.api_ok, false);
  EXPECT_EQ(r.message, "API-Key ungültig oder abgelaufen (401)");

  // With /version at 404 and /health at 503 the server counts as unreachable and the message
  // carries the status.
  api.route("GET", "/health", {503, ""});
  r = test::run_sync(h.core->test_server(api.base_url(), std::nullopt, std::nullopt));
  EXPECT_FALSE(r.reachable);
  EXPECT_EQ(r.message, "Netzwerkfehler: HTTP 503");
}

} // namespace
} // namespace tdw
