/*
 * Exercises a Core created in demo mode through the Headscale administration calls, node
 * operations, policy handling, error texts and a whole user session. The suite builds one Core in
 * SetUpTestSuite with a scratch runtime directory, TDW_DEMO set only during Core::create and a
 * recording launcher as seam. Every test goes through the same core() and waits on each
 * asynchronous call with test::run_sync, so what one test changes can be seen by later ones; the
 * user and pre-auth key round trips therefore end by undoing their own changes. TDW_DEMO_VNC_PORT
 * stays set until teardown, since the VNC connect in WholeSession expects port 6123.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "error.h"
#include "support/engine_harness.h"
#include "support/run_sync.h"
#include "util.h"

// The core in demo mode end to end: its own Headscale client against the fake
// server, and a whole session as the application runs it.

namespace tdw {
namespace {

// Customer server id used by most calls; "nope" stands in for an unknown server in the error
// cases.
constexpr const char* kServer = "kunden";

class DemoEngine : public ::testing::Test {
 protected:
  // The scratch directory must exist before XDG_RUNTIME_DIR points at it, and it holds the config
  // and cache paths passed to create.
  static void SetUpTestSuite() {
    runtime_ = std::make_unique<test::ScratchDir>();
    ::setenv("XDG_RUNTIME_DIR", runtime_->path().c_str(), 1);
    ::setenv("TDW_DEMO", "1", 1);
    ::setenv("TDW_DEMO_VNC_PORT", "6123", 1);
    // TDW_DEMO is unset right after creation, so every later test relies on the mode fixed at
    // creation time.
    core_ = Core::create((runtime_->path() / "config").string(), (runtime_->path() / "cache").string(),
                         std::nullopt, Core::Seams{nullptr, std::make_unique<test::RecordingLauncher>()});
    ::unsetenv("TDW_DEMO");
  }
  // The core is released before the scratch directory that holds its config and cache is removed.
  static void TearDownTestSuite() {
    core_.reset();
    runtime_.reset();
    ::unsetenv("TDW_DEMO_VNC_PORT");
  }

  static Core& core() { return *core_; }

  static std::unique_ptr<test::ScratchDir> runtime_;
  // Shared by all tests in the suite; core() dereferences it without a check, so it is valid only
  // between suite setup and teardown.
  static std::shared_ptr<Core> core_;
};

std::unique_ptr<test::ScratchDir> DemoEngine::runtime_;
std::shared_ptr<Core> DemoEngine::core_;

// Finds an item by its id field through a ranges projection and returns nullptr when none matches;
// the pointer refers into the vector and is valid only while that vector is unchanged.
template <class T>
const T* by_id(const std::vector<T>& items, std::uint64_t id) {
  const auto it = std::ranges::find(items, id, &T::id);
  return it == items.end() ? nullptr : &*it;
}

TEST_F(DemoEngine, UsersRoundTrip) {
  const auto initial = test::run_sync(core().hs_users(kServer));
  ASSERT_EQ(initial.size(), 4u);
  EXPECT_EQ(initial[2].name, "kanzlei-am-markt");
  ASSERT_TRUE(initial[0].created);

  const HsUser made = test::run_sync(core().hs_create_user(kServer, "gast", "Gast", "gast@example.org"));
  EXPECT_EQ(made.name, "gast");
  EXPECT_EQ(made.display_name, "Gast");
  EXPECT_EQ(made.email, "gast@example.org");
  // New users receive ids above 100, apart from those of the seeded users.
  EXPECT_GT(made.id, 100u);
  ASSERT_TRUE(made.created);
  // The creation time is the moment of the call, allowing 5 seconds of slack.
  EXPECT_LE(util::now() - *made.created, 5);

  test::run_sync(core().hs_rename_user(kServer, made.id, "Gäste Nord"));
  auto users = test::run_sync(core().hs_users(kServer));
  ASSERT_EQ(users.size(), 5u);
  // A new user is appended at the end of the list, and the rename changes its name field.
  EXPECT_EQ(users.back().id, made.id);
  EXPECT_EQ(users.back().name, "Gäste Nord");

  test::run_sync(core().hs_delete_user(kServer, made.id));
  users = test::run_sync(core().hs_users(kServer));
  // After deleting, the list equals the initial one again, so this test leaves no user behind.
  EXPECT_EQ(users, initial);
}

TEST_F(DemoEngine, PreAuthKeysRoundTrip) {
  const auto initial = test::run_sync(core().hs_preauth_keys(kServer));
  ASSERT_EQ(initial.size(), 3u);
  // Pre-auth key ids 7, 8 and 5 exist; the list order is not relied on here.
  ASSERT_TRUE(by_id(initial, 7) && by_id(initial, 8) && by_id(initial, 5));
  EXPECT_FALSE(by_id(initial, 7)->user);
  EXPECT_EQ(by_id(initial, 7)->acl_tags, std::vector<std::string>{"tag:kasse"});
  EXPECT_EQ(by_id(initial, 8)->user_id, std::optional<std::uint64_t>(3));
  EXPECT_EQ(by_id(initial, 8)->user, "kanzlei-am-markt");
  EXPECT_TRUE(by_id(initial, 5)->expired);

  const HsPreAuthKey full = test::run_sync(core().hs_create_preauth_key(
      kServer, NewPreAuthKey{.user_id = 3, .reusable = true, .ephemeral = true, .expiration_hours = 2,
                             .acl_tags = {"tag:iot"}}));
  EXPECT_EQ(full.user_id, std::optional<std::uint64_t>(3));
  EXPECT_TRUE(full.reusable);
  EXPECT_TRUE(full.ephemeral);
  EXPECT_FALSE(full.used);
  EXPECT_FALSE(full.expired);
  EXPECT_EQ(full.acl_tags, std::vector<std::string>{"tag:iot"});
  ASSERT_TRUE(full.expiration);
  // Two hours of expiration is 7200 seconds from now, allowing 10 seconds of slack.
  EXPECT_NEAR(static_cast<double>(*full.expiration - util::now()), 7200.0, 10.0);
  // The generated key text contains the key's id.
  EXPECT_TRUE(full.key.find(std::to_string(full.id)) != std::string::npos);

  // A request with every optional part left out must still come back readable.
  const HsPreAuthKey bare = test::run_sync(core().hs_create_preauth_key(kServer, NewPreAuthKey{}));
  EXPECT_FALSE(bare.user_id);
  EXPECT_FALSE(bare.reusable);
  EXPECT_TRUE(bare.acl_tags.empty());

  auto keys = test::run_sync(core().hs_preauth_keys(kServer));
  ASSERT_EQ(keys.size(), 5u);
  // The newest key comes first: bare was created after full.
  EXPECT_EQ(keys[0].id, bare.id);
  EXPECT_EQ(keys[1].id, full.id);
  EXPECT_EQ(*by_id(keys, bare.id), bare);

  test::run_sync(core().hs_expire_preauth_key(kServer, full.id));
  keys = test::run_sync(core().hs_preauth_keys(kServer));
  EXPECT_TRUE(by_id(keys, full.id)->expired);
  // Expiring one key leaves the others, such as key 8, untouched.
  EXPECT_FALSE(by_id(keys, 8)->expired);

  test::run_sync(core().hs_delete_preauth_key(kServer, full.id));
  test::run_sync(core().hs_delete_preauth_key(kServer, bare.id));
  // Both created keys are removed, so the count is back at 3.
  EXPECT_EQ(test::run_sync(core().hs_preauth_keys(kServer)).size(), 3u);
}

TEST_F(DemoEngine, ApiKeysRoundTrip) {
  const auto initial = test::run_sync(core().hs_api_keys(kServer));
  ASSERT_EQ(initial.size(), 2u);
  EXPECT_FALSE(initial[0].expired);
  EXPECT_TRUE(initial[0].last_seen);
  EXPECT_TRUE(initial[1].expired);

  const std::string full = test::run_sync(core().hs_create_api_key(kServer, 30));
  auto keys = test::run_sync(core().hs_api_keys(kServer));
  ASSERT_EQ(keys.size(), 3u);
  // The key created last heads the list.
  const HsApiKey made = keys.front();
  EXPECT_FALSE(made.expired);
  ASSERT_TRUE(made.expiration);
  // 30 days are 30 × 86400 = 2592000 seconds from now.
  EXPECT_NEAR(static_cast<double>(*made.expiration - util::now()), 30.0 * 86400, 10.0);
  // The list shows only the prefix of the full text.
  EXPECT_FALSE(made.prefix.empty());
  EXPECT_TRUE(full.starts_with(made.prefix));
  // The full text is more than 20 characters longer than the prefix that the list shows.
  EXPECT_GT(full.size(), made.prefix.size() + 20);

  // Expiry takes both the id and the prefix; other keys such as id 1 stay valid.
  test::run_sync(core().hs_expire_api_key(kServer, made.id, made.prefix));
  keys = test::run_sync(core().hs_api_keys(kServer));
  EXPECT_TRUE(by_id(keys, made.id)->expired);
  EXPECT_FALSE(by_id(keys, 1)->expired);
}

// The devices without the times that the demo data counts back from the
// moment of each refresh (two refreshes may fall into different seconds).
std::vector<Device> timeless(std::vector<Device> devices) {
  // The vector is taken by value, so the caller's devices keep their times.
  for (Device& d : devices) {
    d.last_seen.reset();
    d.created.reset();
    d.expiry.reset();
    d.probed_at.reset();
  }
  return devices;
}

TEST_F(DemoEngine, NodeOperationsSucceedAndChangeNothing) {
  const Snapshot before = *test::run_sync(core().refresh(true));
  // Both a registration URL and a CLI command line are accepted; the id after "register/" or
  // "--auth-id=" is what counts.
  EXPECT_EQ(test::run_sync(core().hs_register_node(kServer, "technik", "https://hs.example/register/abc123")),
            "neuer-pc");
  EXPECT_EQ(test::run_sync(core().hs_register_node(kServer, "technik", "tailscale up --auth-id=abc123")),
            "neuer-pc");
  test::run_sync(core().hs_rename_node(kServer, 3, "kasse-neu"));
  test::run_sync(core().hs_set_tags(kServer, 3, {"kasse", "tag:iot"}));
  test::run_sync(core().hs_approve_routes(kServer, 3, {"192.168.10.0/24"}));
  test::run_sync(core().hs_expire_node(kServer, 3));
  test::run_sync(core().hs_disable_expiry(kServer, 3));
  test::run_sync(core().hs_delete_node(kServer, 3));
  // Every node call on node 3 succeeds yet the next refresh returns the same devices, the time
  // fields aside.
  EXPECT_EQ(timeless(test::run_sync(core().refresh(true))->devices), timeless(before.devices));
}

TEST_F(DemoEngine, PolicyGetCheckAndSet) {
  const HsPolicy initial = test::run_sync(core().hs_policy(kServer));
  EXPECT_TRUE(initial.policy.starts_with("// Tidewell Demo – ACL-Policy\n"));
  ASSERT_TRUE(initial.updated_at);
  // The stored policy was last updated 259200 seconds (three days) ago.
  EXPECT_NEAR(static_cast<double>(util::now() - *initial.updated_at), 259200.0, 10.0);

  test::run_sync(core().hs_check_policy(kServer, "{\"acls\":[]}"));
  // A check only validates and stores nothing.
  EXPECT_EQ(test::run_sync(core().hs_policy(kServer)), initial);

  const HsPolicy stored = test::run_sync(core().hs_set_policy(kServer, " {\"acls\":[]}\n"));
  // Setting stores the text exactly as given, including the leading space and the trailing
  // newline.
  EXPECT_EQ(stored.policy, " {\"acls\":[]}\n");
  ASSERT_TRUE(stored.updated_at);
  EXPECT_LE(util::now() - *stored.updated_at, 5);
  EXPECT_EQ(test::run_sync(core().hs_policy(kServer)), stored);
}

TEST_F(DemoEngine, AdministrationErrors) {
  // Unbalanced, unclosed and blank policies are all refused with this one message.
  const std::string refused = "Headscale-API: 400 – parsing policy: unbalanced braces";
  struct Case {
    std::string name;
    std::function<void()> run;
    std::string error;
  };
  // Each case runs a call that must throw; error_text yields the message the test compares with
  // the expected text.
  const std::vector<Case> cases = {
      {"unknown server", [] { test::run_sync(core().hs_users("nope")); }, "Nicht gefunden: Server nope"},
      {"unknown server, node", [] { test::run_sync(core().hs_expire_node("nope", 1)); },
       "Nicht gefunden: Server nope"},
      {"unbalanced check", [] { test::run_sync(core().hs_check_policy(kServer, "{")); }, refused},
      {"unbalanced set", [] { test::run_sync(core().hs_set_policy(kServer, "{\"a\":{}")); }, refused},
      {"blank set", [] { test::run_sync(core().hs_set_policy(kServer, "   ")); }, refused},
      {"no registration id", [] { test::run_sync(core().hs_register_node(kServer, "technik", "  ")); },
       "Keine Registrierungs-ID erkannt"},
      {"registration URL without id",
       [] { test::run_sync(core().hs_register_node(kServer, "technik", "https://hs.example/register/")); },
       "Keine Registrierungs-ID erkannt"},
  };
  const HsPolicy before = test::run_sync(core().hs_policy(kServer));
  for (const Case& c : cases) {
    EXPECT_EQ(test::error_text(c.run), c.error) << c.name;
  }
  // The refused set calls leave the stored policy as it was.
  EXPECT_EQ(test::run_sync(core().hs_policy(kServer)), before);

  // Unknown ids are no error for this server: nothing changes.
  const auto users = test::run_sync(core().hs_users(kServer));
  const auto keys = test::run_sync(core().hs_preauth_keys(kServer));
  // Deleting, renaming and expiring with id 999 succeed without effect, as the unchanged lists
  // below show.
  test::run_sync(core().hs_delete_user(kServer, 999));
  test::run_sync(core().hs_rename_user(kServer, 999, "x"));
  test::run_sync(core().hs_expire_preauth_key(kServer, 999));
  test::run_sync(core().hs_delete_preauth_key(kServer, 999));
  test::run_sync(core().hs_expire_api_key(kServer, 999, "x"));
  EXPECT_EQ(test::run_sync(core().hs_users(kServer)), users);
  EXPECT_EQ(test::run_sync(core().hs_preauth_keys(kServer)), keys);
}

TEST_F(DemoEngine, WholeSession) {
  const Snapshot snap = *test::run_sync(core().refresh(true));
  ASSERT_EQ(snap.devices.size(), 18u);
  ASSERT_EQ(snap.servers.size(), 2u);
  EXPECT_TRUE(snap.local.available);

  // Probes answer from the stored data: the demonstration addresses are not ours.
  EXPECT_EQ(*test::run_sync(core().probe_online(0)), snap);
  for (const Device& d : snap.devices) {
    EXPECT_EQ(test::run_sync(core().probe_device(d.key)), d.open_ports) << d.key;
  }

  // Devices with a current address ping directly, the others over "derp"; the demo data must
  // contain at least one of each.
  const auto direct = std::ranges::find_if(snap.devices, [](const Device& d) { return d.cur_addr.has_value(); });
  const auto relayed = std::ranges::find_if(snap.devices, [](const Device& d) { return !d.cur_addr; });
  ASSERT_NE(direct, snap.devices.end());
  ASSERT_NE(relayed, snap.devices.end());
  const PingResult p1 = test::run_sync(core().ping(direct->key));
  EXPECT_TRUE(p1.ok);
  EXPECT_EQ(p1.path, "direct");
  EXPECT_EQ(p1.endpoint, *direct->cur_addr);
  const PingResult p2 = test::run_sync(core().ping(relayed->key));
  EXPECT_EQ(p2.path, "derp");
  // Key "kunden/0" matches no device, so ping reports it as not found.
  EXPECT_EQ(test::error_text([] { test::run_sync(core().ping("kunden/0")); }), "Nicht gefunden: Gerät kunden/0");

  const Device& d = snap.devices.front();
  const std::vector<std::pair<ConnectKind, std::string>> launched = {
      {ConnectKind::Ssh, "SSH"}, {ConnectKind::Rdp, "RDP"}, {ConnectKind::Web, "WEB"}, {ConnectKind::Sftp, "SFTP"}};
  // These kinds are only reported as launched, each with the same message pattern naming the kind
  // and the device's display name.
  for (const auto& [kind, name] : launched) {
    const ConnectOutcome out = test::run_sync(core().connect(d.key, kind, std::nullopt));
    EXPECT_EQ(out, ConnectOutcome(outcome::Launched{"Demo: " + name + " zu " + d.name + " würde jetzt starten"}))
        << name;
  }
  const ConnectOutcome vnc = test::run_sync(core().connect(d.key, ConnectKind::Vnc, std::nullopt));
  EXPECT_EQ(vnc, ConnectOutcome(outcome::BuiltinVnc{d.name, "127.0.0.1", 6123, std::nullopt, std::nullopt}));
  // Copying an SSH key is reported like an SSH launch.
  EXPECT_EQ(test::run_sync(core().copy_ssh_key(d.key)),
            ConnectOutcome(outcome::Launched{"Demo: SSH zu " + d.name + " würde jetzt starten"}));

  const ServerTestResult tested = test::run_sync(core().test_server("https://x.example", std::nullopt, std::nullopt));
  // Any URL is tested successfully with the fixed demo version and 15 devices.
  EXPECT_EQ(tested, (ServerTestResult{true, "v0.29.3", true, 15, "Verbunden mit Headscale v0.29.3 – 15 Geräte (Demo)"}));

  const auto profiles = test::run_sync(core().local_profiles());
  ASSERT_EQ(profiles.size(), 2u);
  EXPECT_TRUE(profiles[0].active);
  test::run_sync(core().switch_profile(profiles[1].id));
  test::run_sync(core().set_tailscale_running(false));
  test::run_sync(core().set_tailscale_running(true));
  // Switching profile and stopping and starting the client leave the device list at 18.
  EXPECT_EQ(test::run_sync(core().refresh(false))->devices.size(), 18u);
}

} // namespace
} // namespace tdw
