/*
 * Tests core->refresh, which builds a Snapshot from the local client's status, preferences and
 * version and from each configured server's node list and version, merges them, and decides which
 * servers are shown. Input comes from scripted tailscale answers and HttpTestServer routes. Call
 * and request counts show what carries over between refreshes: preferences, a version once read, a
 * server's version and its last node list. The tests also cover onboarding, error texts for
 * backend states and failing servers, a hook showing that released data is freed after the answer
 * returns, and a program that replays recorded client output chosen through TDW_FAKE_TS_STATE.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>

#include "engine/refresh.h"
#include "error.h"
#include "support/engine_harness.h"
#include "support/http_test_server.h"
#include "support/run_sync.h"
#include "support/build_paths.h"

namespace tdw {
namespace {

using test::EngineHarness;
using test::HttpTestServer;
using test::NodeJson;
using test::PeerJson;
using test::StatusJson;

// Self is node 1 with both address families. One peer, node 2, belongs to user 7, whose login is
// mapped. The tailnet name and MagicDNS suffix are also set.
StatusJson running_status() {
  StatusJson s;
  s.self = PeerJson{.id = "1", .node_id = 1, .public_key = "nodekey:self", .host_name = "me",
                    .dns_name = "me.tail.example.", .ips = {"100.64.0.1", "fd7a::1"}};
  s.peers.push_back(PeerJson{.id = "2", .node_id = 2, .public_key = "nodekey:two", .host_name = "two",
                             .dns_name = "two.tail.example.", .user_id = 7, .ips = {"100.64.0.2"}});
  s.logins[7] = "ann@example.com";
  s.tailnet = "Heimnetz";
  s.magic_dns_suffix = "tail.example";
  return s;
}

// Only the two preference fields these tests need: the control URL and WantRunning.
std::string prefs_json(const std::string& control_url) {
  return R"({"ControlURL":")" + control_url + R"(","WantRunning":true})";
}

// include_api decides whether the servers' APIs are queried. The dereference assumes refresh
// returned a snapshot.
Snapshot refresh(EngineHarness& h, bool include_api) { return *test::run_sync(h.core->refresh(include_api)); }

// Counts recorded requests whose target matches exactly.
std::size_t requests_to(const HttpTestServer& server, const std::string& target) {
  std::size_t n = 0;
  for (const auto& r : server.requests()) n += r.target == target ? 1 : 0;
  return n;
}

TEST(Refresh, LocalClientAloneGivesThePseudoServer) {
  EngineHarness h;
  h.tailscale.answer("status", running_status().text());
  h.tailscale.answer("debug", prefs_json("https://login.example.org"));
  // Only the first line's trimmed token, "1.90.2", is taken as the version.
  h.tailscale.answer("version", "  1.90.2\n  tailscale commit: abc\n");

  const Snapshot s = refresh(h, true);
  EXPECT_TRUE(s.local.available);
  EXPECT_EQ(s.local.backend_state, "Running");
  EXPECT_FALSE(s.local.error);
  EXPECT_EQ(s.local.cli_path, h.tailscale.path());
  EXPECT_EQ(s.local.tailnet, "Heimnetz");
  EXPECT_EQ(s.local.self_name, "me");
  EXPECT_EQ(s.local.self_ip, "100.64.0.1");
  EXPECT_EQ(s.local.magic_dns_suffix, "tail.example");
  EXPECT_EQ(s.local.version, "1.90.2");
  EXPECT_EQ(s.local.control_url, "https://login.example.org");

  // Onboarding offered the control server as a profile, so it is the local
  // server now and no pseudo-server appears.
  ASSERT_EQ(s.servers.size(), 1u);
  EXPECT_EQ(s.servers[0].name, "Heimnetz");
  EXPECT_EQ(s.servers[0].url, "https://login.example.org");
  EXPECT_TRUE(s.servers[0].is_local_tailnet);
  // A server profile created by onboarding gets a generated id of 8 characters.
  EXPECT_EQ(s.servers[0].server_id.size(), 8u);
  // Two devices: the self peer and peer 2.
  EXPECT_EQ(s.servers[0].device_count, 2u);
  // Onboarding is recorded on disk, so a new load of the config sees it.
  EXPECT_TRUE(AppConfig::load(h.config_dir()).onboarded);
}

TEST(Refresh, PseudoServerWhenNoProfileServesTheLocalTailnet) {
  EngineHarness h;
  StatusJson status = running_status();
  status.tailnet.reset();
  h.tailscale.answer("status", status.text());
  // With no tailnet name and a failed preference read, there is no control URL to offer, so the
  // pseudo-server appears.
  h.tailscale.answer("debug", "", 1, "no prefs");

  const Snapshot s = refresh(h, false);
  ASSERT_EQ(s.servers.size(), 1u);
  const ServerState& local = s.servers[0];
  EXPECT_EQ(local.server_id, "local");
  EXPECT_EQ(local.name, "Lokales Tailnet");
  EXPECT_EQ(local.url, "");
  EXPECT_TRUE(local.is_local_tailnet);
  EXPECT_EQ(local.device_count, 2u);
  EXPECT_EQ(local.online_count, 2u);
  ASSERT_EQ(s.devices.size(), 2u);
  // The self peer sorts first ("me" before "two") under key local/1.
  EXPECT_EQ(s.devices[0].key, "local/1");
  EXPECT_TRUE(s.devices[0].is_self);
  // The peer's user label is the login mapped to user 7.
  EXPECT_EQ(s.devices[1].user, "ann@example.com");
  EXPECT_FALSE(s.local.control_url);
}

TEST(Refresh, BackendStatesAndUnreadableStatus) {
  const std::pair<std::string, std::string> states[] = {
      {"Stopped", "Tailscale ist gestoppt"},
      {"NeedsLogin", "Tailscale benötigt eine Anmeldung"},
      {"Starting", "Tailscale startet …"},
      {"Weird", "Tailscale-Status: Weird"},
  };
  // The client is still available in every non-running state; only the error text changes.
  for (const auto& [state, error] : states) {
    EngineHarness h;
    StatusJson status = running_status();
    status.backend_state = state;
    if (state == "NeedsLogin") {
      // Logged out the client reports only itself, with no id or address.
      status.self = PeerJson{.public_key = "nodekey:" + std::string(64, '0'), .host_name = "me"};
      status.peers.clear();
    }
    h.tailscale.answer("status", status.text());
    const Snapshot s = refresh(h, false);
    EXPECT_TRUE(s.local.available) << state;
    EXPECT_EQ(s.local.error, error);
    // Logged out there is no local tailnet, and so no pseudo-server.
    EXPECT_EQ(s.servers.size(), state == "NeedsLogin" ? 0u : 1u) << state;
    EXPECT_EQ(s.devices.size(), state == "NeedsLogin" ? 0u : 2u) << state;
  }

  EngineHarness h;
  // A failing status command makes the client unavailable. The error is the trimmed message with a
  // prefix.
  h.tailscale.answer("status", "", 1, "failed to connect to local tailscaled\n");
  const Snapshot s = refresh(h, false);
  EXPECT_FALSE(s.local.available);
  EXPECT_EQ(s.local.error, "Tailscale: failed to connect to local tailscaled");
  EXPECT_TRUE(s.devices.empty());
}

TEST(Refresh, WithoutProgramServersStillShowTheirDevices) {
  HttpTestServer api;
  api.route("GET", "/api/v1/node", {200, test::nodes_json({NodeJson{.id = 4, .ips = {"100.64.0.4"}, .name = "db"}})});
  api.route("GET", "/version", {200, R"({"version":"v0.26.1"})"});
  EngineHarness h(false);
  h.add_server("Büro", api.base_url(), "key-1");

  const Snapshot s = refresh(h, true);
  // The harness has no program, yet the server's devices are still fetched.
  EXPECT_EQ(s.local.error, "Tailscale-CLI nicht gefunden. Pfad in den Einstellungen hinterlegen.");
  EXPECT_FALSE(s.local.version);
  ASSERT_EQ(s.servers.size(), 1u);
  EXPECT_TRUE(s.servers[0].api_ok);
  EXPECT_EQ(s.servers[0].version, "v0.26.1");
  ASSERT_EQ(s.devices.size(), 1u);
  EXPECT_EQ(s.devices[0].source, DeviceSource::Api);
  // Only the node list carries the bearer key; /version is asked with no authorization header.
  for (const auto& r : api.requests()) {
    EXPECT_EQ(r.header("authorization"), r.target == "/api/v1/node" ? "Bearer key-1" : "") << r.target;
  }
}

TEST(Refresh, SeveralServersInConfiguredOrderMergedWithTheLocalOne) {
  HttpTestServer one;
  HttpTestServer two;
  one.route("GET", "/api/v1/node",
            {200, test::nodes_json({NodeJson{.id = 2, .node_key = "nodekey:two", .ips = {"100.64.0.2"}, .name = "two"},
                                    NodeJson{.id = 9, .ips = {"100.64.0.9"}, .name = "nine", .online = false}})});
  one.route("GET", "/version", {200, R"({"version":"v0.26.1"})"});
  two.route("GET", "/api/v1/node", {200, test::nodes_json({NodeJson{.id = 1, .name = "alpha"}})});
  // /version answers 404 but /health answers 200, so the server counts as reachable with no
  // version.
  two.route("GET", "/version", {404, ""});
  two.route("GET", "/health", {200, ""});

  EngineHarness h;
  h.tailscale.answer("status", running_status().text());
  // Server one's URL is the client's control URL, so "Eins" becomes the local tailnet and merges
  // with the client's status.
  h.tailscale.answer("debug", prefs_json(one.base_url()));
  // Servers are added as Zwei, Eins, Ohne Key, and the snapshot keeps that order.
  const ServerProfile b = h.add_server("Zwei", two.base_url(), "k2");
  const ServerProfile a = h.add_server("Eins", one.base_url(), "k1");
  // No key: not configured, never asked, and no error.
  h.add_server("Ohne Key", "https://nokey.example", "");

  Snapshot s = refresh(h, true);
  ASSERT_EQ(s.servers.size(), 3u);
  EXPECT_EQ(s.servers[0].server_id, b.id);
  EXPECT_EQ(s.servers[1].server_id, a.id);
  EXPECT_FALSE(s.servers[0].version); // reachable, but tells no version
  EXPECT_TRUE(s.servers[1].is_local_tailnet);
  EXPECT_FALSE(s.servers[2].api_configured);
  EXPECT_FALSE(s.servers[2].api_ok);
  EXPECT_FALSE(s.servers[2].api_error);

  // Grouped by server in configured order: Zwei's device, then Eins's four
  // (two matched, nine from the API, the self peer local-only).
  std::vector<std::pair<std::string, DeviceSource>> seen;
  for (const auto& d : s.devices) seen.emplace_back(d.key, d.source);
  const std::vector<std::pair<std::string, DeviceSource>> expected = {
      {b.id + "/1", DeviceSource::Api},
      {a.id + "/1", DeviceSource::Local},
      {a.id + "/9", DeviceSource::Api},
      {a.id + "/2", DeviceSource::Both},
  };
  // Within Eins the sort is by name: "me" (self, a/1), "nine" (a/9), "two" (a/2).
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(s.servers[1].device_count, 3u);
  // Three devices, of which "nine" is offline, so two are online.
  EXPECT_EQ(s.servers[1].online_count, 2u);

  // The version is asked once, then kept.
  refresh(h, true);
  // The version is fetched once; the node list is fetched on every refresh.
  EXPECT_EQ(requests_to(one, "/version"), 1u);
  EXPECT_EQ(requests_to(one, "/api/v1/node"), 2u);
}

TEST(Refresh, AFailingServerKeepsItsLastNodes) {
  HttpTestServer api;
  api.route("GET", "/api/v1/node", {200, test::nodes_json({NodeJson{.id = 3, .name = "kept"}})});
  api.route("GET", "/version", {200, R"({"version":"v0.26.1"})"});
  EngineHarness h(false);
  const ServerProfile srv = h.add_server("S", api.base_url(), "k");
  refresh(h, true);

  // A 500 response's message goes into the error, while the old nodes and version stay.
  api.route("GET", "/api/v1/node", {500, R"({"message":"boom"})"});
  Snapshot s = refresh(h, true);
  EXPECT_FALSE(s.servers[0].api_ok);
  EXPECT_EQ(s.servers[0].api_error, "Headscale-API: 500 – boom");
  EXPECT_EQ(s.servers[0].version, "v0.26.1");
  ASSERT_EQ(s.devices.size(), 1u);
  EXPECT_EQ(s.devices[0].name, "kept");

  // A 401 gets its own message.
  api.route("GET", "/api/v1/node", {401, ""});
  s = refresh(h, true);
  EXPECT_EQ(s.servers[0].api_error, "API-Key ungültig oder abgelaufen (401)");

  // Without the API the last fetch's outcome stays.
  const std::size_t before = api.requests().size();
  s = refresh(h, false);
  EXPECT_EQ(api.requests().size(), before);
  EXPECT_EQ(s.servers[0].api_error, "API-Key ungültig oder abgelaufen (401)");
  EXPECT_EQ(s.devices.size(), 1u);

  // Without a recorded key the cached nodes are not shown, though the cache
  // still holds them.
  h.inner().config.write([&](AppConfig& c) { c.credentials.erase("api|" + srv.id); });
  s = refresh(h, false);
  EXPECT_FALSE(s.servers[0].api_configured);
  EXPECT_TRUE(s.devices.empty());
}

TEST(Refresh, ServerNeverFetchedHasNoDevicesAndNoError) {
  EngineHarness h(false);
  // Refreshing without the API never contacts the server. No nodes were ever fetched, so there are
  // no devices and no error.
  h.add_server("S", "https://127.0.0.1:9", "k");
  const Snapshot s = refresh(h, false);
  ASSERT_EQ(s.servers.size(), 1u);
  EXPECT_TRUE(s.servers[0].api_configured);
  EXPECT_FALSE(s.servers[0].api_ok);
  EXPECT_FALSE(s.servers[0].api_error);
  EXPECT_TRUE(s.devices.empty());
}

TEST(Refresh, OnboardingHappensOnceAndSkipsKnownAndTailscaleServers) {
  {
    EngineHarness h;
    StatusJson status = running_status();
    status.tailnet.reset();
    h.tailscale.answer("status", status.text());
    // A control URL with a port and a trailing slash: the offered server is named after the host,
    // and its URL drops the slash.
    h.tailscale.answer("debug", prefs_json("https://hs.example.com:8443/"));
    Snapshot s = refresh(h, false);
    ASSERT_EQ(s.servers.size(), 1u);
    EXPECT_EQ(s.servers[0].name, "hs.example.com");
    EXPECT_EQ(s.servers[0].url, "https://hs.example.com:8443");
    const std::string id = s.servers[0].server_id;
    // The generated id is lower-case hex.
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
    h.core->delete_server(id);
    s = refresh(h, false);
    // The offer is made only once: after deletion, the pseudo-server comes back instead.
    EXPECT_EQ(s.servers.at(0).server_id, "local"); // no second offer
  }
  {
    EngineHarness h;
    h.tailscale.answer("status", running_status().text());
    // Tailscale's own control server is never offered, but onboarding is still marked done.
    h.tailscale.answer("debug", prefs_json("https://controlplane.tailscale.com"));
    refresh(h, false);
    EXPECT_TRUE(h.core->servers().empty());
    EXPECT_TRUE(AppConfig::load(h.config_dir()).onboarded);
  }
}

TEST(Refresh, OnboardingSaveFailureFailsTheRefresh) {
  EngineHarness h;
  h.tailscale.answer("status", running_status().text());
  h.tailscale.answer("debug", prefs_json("https://hs.example.com"));
  // config.json is now unreadable, so saving the onboarded profile fails.
  std::ofstream(h.config_dir() / "config.json", std::ios::trunc) << "garbage";
  EXPECT_THROW(refresh(h, false), CoreError);
  EXPECT_FALSE(h.core->snapshot());
  // The new server stays in memory, but no snapshot is stored.
  EXPECT_EQ(h.core->servers().size(), 1u); // the change stays in memory
}

TEST(Refresh, PreferencesAndVersionAreCached) {
  EngineHarness h;
  h.tailscale.answer("status", running_status().text());
  h.tailscale.answer("debug", prefs_json("https://controlplane.tailscale.com"));
  h.tailscale.answer("version", "", 1, "broken");
  refresh(h, false);
  refresh(h, false);
  // The preferences are read only once.
  EXPECT_EQ(h.tailscale.count("debug prefs"), 1u);
  EXPECT_EQ(h.tailscale.count("version"), 2u); // tried until one is read
  h.tailscale.answer("version", "1.2.3\n");
  EXPECT_EQ(refresh(h, false).local.version, "1.2.3");
  refresh(h, false);
  // The version is cached after the third call succeeds, so the fourth refresh does not ask again.
  EXPECT_EQ(h.tailscale.count("version"), 3u);

  // A failed switch keeps the cached preferences, a successful one drops them.
  h.tailscale.answer("switch", "", 1, "no such profile");
  // A failed switch leaves the cached preferences alone.
  EXPECT_THROW(test::run_sync(h.core->switch_profile("zz")), CoreError);
  refresh(h, false);
  EXPECT_EQ(h.tailscale.count("debug prefs"), 1u);
  h.tailscale.answer("switch", "");
  // A successful switch drops them, so the next refresh reads them again.
  test::run_sync(h.core->switch_profile("a1c4"));
  refresh(h, false);
  EXPECT_EQ(h.tailscale.count("debug prefs"), 2u);
}

// What a refresh lets go of (a server's node list replaced by a new one, the
// local client's status) is freed by jobs of their own on the worker pool:
// the refresh's answer does not wait for them. Here each free of the second
// refresh is held until that answer has come; the bound only keeps a refresh
// that waits for a free from waiting for ever. The first refresh's free (its
// status) runs as a job too, so it is counted and awaited before the holding
// starts: otherwise it could run late and be taken for one of the second's.
TEST(Refresh, TheAnswerDoesNotWaitForTheFreesOfWhatItLetGo) {
  HttpTestServer api;
  api.route("GET", "/api/v1/node", {200, test::nodes_json({NodeJson{.id = 3, .name = "db"}})});
  api.route("GET", "/version", {200, R"({"version":"v0.26.1"})"});
  EngineHarness h;
  h.tailscale.answer("status", running_status().text());
  h.tailscale.answer("debug", prefs_json("https://controlplane.tailscale.com"));
  h.add_server("S", api.base_url(), "k");

  // State shared with the hook under one mutex. holding starts the waiting, answered releases it,
  // done counts finished frees, and held_up counts frees that timed out waiting.
  struct Frees {
    std::mutex mutex;
    std::condition_variable changed;
    bool holding = false;
    bool answered = false;
    int done = 0;
    int held_up = 0;
  };
  const auto frees = std::make_shared<Frees>();
  // Runs on every free. While holding, it waits up to 60 s for the answer. If the refresh waited
  // for this free, the wait would time out and held_up would rise.
  set_refresh_free_hook_for_test([frees] {
    std::unique_lock lock(frees->mutex);
    if (frees->holding &&
        !frees->changed.wait_for(lock, std::chrono::seconds(60), [&] { return frees->answered; }))
      ++frees->held_up;
    ++frees->done;
    frees->changed.notify_all();
  });
  // Clears the hook on every exit, including an early return from a failed ASSERT.
  struct HookGone {
    ~HookGone() { set_refresh_free_hook_for_test(nullptr); }
  } hook_gone;
  refresh(h, true); // the first node list: only the status is let go
  {
    std::unique_lock lock(frees->mutex);
    // Waits for the first refresh's single free before holding begins.
    ASSERT_TRUE(frees->changed.wait_for(lock, std::chrono::seconds(60), [&] { return frees->done == 1; }))
        << frees->done;
    frees->holding = true;
  }
  refresh(h, true); // the node list replaced, and the status
  std::unique_lock lock(frees->mutex);
  frees->answered = true;
  frees->changed.notify_all();
  // Three frees in all: one from the first refresh and two from the second.
  EXPECT_TRUE(frees->changed.wait_for(lock, std::chrono::seconds(60), [&] { return frees->done == 3; }))
      << frees->done;
  EXPECT_EQ(frees->held_up, 0);
}

// The recorded output of a real client (the data sources' fake program).
struct RecordedClient : ::testing::Test {
  RecordedClient() {
    Settings settings = h.core->settings();
    // Points the core at the replay program in the test data directory.
    settings.tailscale_path = std::string(tdw::test::data_dir()) + "/tailscale/fake-tailscale";
    h.core->save_settings(settings);
  }
  // Clears the state variable so that a later test gets the default output.
  ~RecordedClient() override { ::unsetenv("TDW_FAKE_TS_STATE"); }
  EngineHarness h{false};
};

TEST_F(RecordedClient, RunningClientServesItsConfiguredServerWithoutKey) {
  // The server has no key, and its URL is the recorded client's control URL.
  const ServerProfile srv = h.add_server("Ops", "https://hs.example.org", "");
  const Snapshot s = refresh(h, true);
  EXPECT_TRUE(s.local.available);
  EXPECT_EQ(s.local.tailnet, "ops");
  EXPECT_EQ(s.local.version, "1.76.6");
  EXPECT_EQ(s.local.control_url, "https://hs.example.org");
  ASSERT_EQ(s.servers.size(), 1u);
  EXPECT_TRUE(s.servers[0].is_local_tailnet);
  EXPECT_FALSE(s.servers[0].api_configured);
  // Without a key the local client's peers are the server's devices.
  ASSERT_EQ(s.devices.size(), 3u);
  for (const Device& d : s.devices) {
    EXPECT_EQ(d.source, DeviceSource::Local) << d.name;
    EXPECT_EQ(d.server_id, srv.id);
  }
  EXPECT_EQ(s.local.self_ip, "100.64.0.3");
}

TEST_F(RecordedClient, LoggedOutClientNeedsALogin) {
  ::setenv("TDW_FAKE_TS_STATE", "logged_out", 1);
  const Snapshot s = refresh(h, false);
  EXPECT_TRUE(s.local.available);
  EXPECT_EQ(s.local.backend_state, "NeedsLogin");
  EXPECT_EQ(s.local.error, "Tailscale benötigt eine Anmeldung");
  EXPECT_FALSE(s.local.self_ip);
  // Logged out, the client is no device, and so its control server (offered
  // as a profile) has none.
  ASSERT_EQ(s.servers.size(), 1u);
  EXPECT_EQ(s.servers[0].url, "https://hs.example.org");
  EXPECT_TRUE(s.devices.empty());
}

TEST(Refresh, LoggingOutLeavesEachNodeOnceWithItsOperatingSystem) {
  // This computer (node 3) and its two peers, as the server lists them.
  HttpTestServer api;
  api.route("GET", "/api/v1/node",
            {200, test::nodes_json({
                      NodeJson{.id = 1,
                               .node_key = "nodekey:7c1e2d3f4a5b6c7d8e9f0a1b2c3d4e5f6a7b8c9d0e1f2a3b4c5d6e7f8a9b0c1d",
                               .ips = {"100.64.0.1"}, .name = "atlas"},
                      NodeJson{.id = 3,
                               .node_key = "nodekey:3a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f6071829",
                               .ips = {"100.64.0.3"}, .name = "workstation"},
                      NodeJson{.id = 7,
                               .node_key = "nodekey:1a2b3c4d5e6f708192a3b4c5d6e7f8091a2b3c4d5e6f708192a3b4c5d6e7f809",
                               .ips = {"100.64.0.7"}, .name = "anna-laptop", .online = false},
                  })});
  api.route("GET", "/version", {200, R"({"version":"v0.29.1"})"});
  EngineHarness h;
  const ServerProfile srv = h.add_server("Ops", api.base_url(), "k");
  h.tailscale.answer("debug", prefs_json(api.base_url()));
  // The client's recorded running status, in which node 3 is this computer.
  h.tailscale.answer("status", test::read_test_file("tailscale/status_running.json"));

  struct Seen {
    std::string os;
    bool is_self;
    DeviceSource source;
    bool operator==(const Seen&) const = default;
  };
  // Maps each key to its OS, self flag and source. The EXPECT on emplace catches duplicate keys.
  auto seen = [](const Snapshot& s) {
    std::map<std::string, Seen> by_key;
    for (const Device& d : s.devices) EXPECT_TRUE(by_key.emplace(d.key, Seen{d.os, d.is_self, d.source}).second) << d.key;
    return by_key;
  };
  // While running, all three nodes match peers, and node 3 is self.
  const Snapshot running = refresh(h, true);
  EXPECT_EQ(seen(running), (std::map<std::string, Seen>{
                               {srv.id + "/1", {"linux", false, DeviceSource::Both}},
                               {srv.id + "/3", {"linux", true, DeviceSource::Both}},
                               {srv.id + "/7", {"macOS", false, DeviceSource::Both}},
                           }));

  // Logged out, the client reports only itself, with no id, address or key:
  // it is no device beside its node, and the nodes keep the operating
  // systems the client told before.
  h.tailscale.answer("status", test::read_test_file("tailscale/status_logged_out.json"));
  // The result must be the same with the API and without it, since without it the cached node list
  // is used.
  for (bool include_api : {true, false}) {
    const Snapshot logged_out = refresh(h, include_api);
    EXPECT_EQ(logged_out.local.backend_state, "NeedsLogin");
    EXPECT_EQ(seen(logged_out), (std::map<std::string, Seen>{
                                    {srv.id + "/1", {"linux", false, DeviceSource::Api}},
                                    {srv.id + "/3", {"linux", false, DeviceSource::Api}},
                                    {srv.id + "/7", {"macOS", false, DeviceSource::Api}},
                                }));
    ASSERT_EQ(logged_out.servers.size(), 1u);
    EXPECT_EQ(logged_out.servers[0].device_count, 3u);
  }
}

} // namespace
} // namespace tdw
