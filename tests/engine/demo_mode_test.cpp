/*
 * Tests demo mode through one core created once for the whole suite with TDW_DEMO set and
 * XDG_RUNTIME_DIR pointing at a scratch directory. Demo mode is decided at creation: the core
 * works in an emptied demo folder instead of the given configuration directory, picks an in-memory
 * keychain, and serves a demo snapshot without filling any cache. Local client operations are
 * simulated, and administration calls go to a demo server. All tests share the core, so metadata
 * changes made by one test remain for later ones.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "demo/folder.h"
#include "error.h"
#include "support/engine_harness.h"
#include "support/run_sync.h"

namespace tdw {
namespace {

// One demo core for the whole suite, as in the application.
class DemoMode : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Both variables are set before creation, and TDW_DEMO is removed right after it; the later
    // tests still see demo behaviour, so the mode is fixed when the core is created.
    runtime_ = std::make_unique<test::ScratchDir>();
    ::setenv("XDG_RUNTIME_DIR", runtime_->path().c_str(), 1);
    ::setenv("TDW_DEMO", "TRUE", 1);
    // Left over from an earlier run: must be gone after the start.
    std::filesystem::create_directories(demo::folder_path());
    std::filesystem::permissions(demo::folder_path(), std::filesystem::perms::owner_all);
    std::ofstream(demo::folder_path() / "old.txt") << "x";
    // No keychain seam: demo mode must choose the in-memory store itself.
    core_ = Core::create((runtime_->path() / "unused").string(), (runtime_->path() / "cache").string(),
                         std::nullopt, Core::Seams{nullptr, std::make_unique<test::RecordingLauncher>()});
    ::unsetenv("TDW_DEMO");
  }
  static void TearDownTestSuite() {
    // The core is released before the scratch directory that holds its runtime and cache paths is
    // removed.
    core_.reset();
    runtime_.reset();
  }

  static Core& core() { return *core_; }
  static Inner& inner() { return *core_->inner_for_test(); }

  static std::unique_ptr<test::ScratchDir> runtime_;
  static std::shared_ptr<Core> core_;
};

std::unique_ptr<test::ScratchDir> DemoMode::runtime_;
std::shared_ptr<Core> DemoMode::core_;

TEST_F(DemoMode, StartsInAnEmptiedDemoFolderWithTheDemoConfiguration) {
  EXPECT_EQ(inner().config_dir(), demo::folder_path());
  // The file planted before creation is gone, and the configuration path passed to create was
  // never made.
  EXPECT_FALSE(std::filesystem::exists(demo::folder_path() / "old.txt"));
  EXPECT_FALSE(std::filesystem::exists(runtime_->path() / "unused"));
  const auto servers = core().servers();
  ASSERT_EQ(servers.size(), 2u);
  EXPECT_EQ(servers[0].id, "kunden");
  EXPECT_TRUE(servers[0].has_api_key);
  EXPECT_TRUE(servers[1].has_api_key);
  EXPECT_EQ(core().settings().ssh_default_user, "admin");
  EXPECT_EQ(core().version(), "0.2.1");
}

TEST_F(DemoMode, KeychainIsInMemory) {
  // Without a desktop keyring this only works with the in-memory store.
  core().set_credential(scope::Server{"kunden"}, ConnectKind::Ssh, Credential{"u", "p"});
  EXPECT_EQ(core().credential(scope::Server{"kunden"}, ConnectKind::Ssh), (Credential{"u", "p"}));
  // Any server id gives the same fixed API key.
  EXPECT_EQ(inner().api_key("anything"), "qirv");
}

TEST_F(DemoMode, RefreshGivesTheDemoSnapshotAndTouchesNoCache) {
  const Snapshot with_api = *test::run_sync(core().refresh(true));
  const Snapshot without = *test::run_sync(core().refresh(false));
  EXPECT_FALSE(with_api.devices.empty());
  EXPECT_EQ(with_api.devices.size(), without.devices.size());
  EXPECT_EQ(core().snapshot()->devices.size(), without.devices.size());
  // Both refreshes leave the preferences, CLI version and API caches empty.
  EXPECT_FALSE(inner().prefs_cache.copy());
  EXPECT_FALSE(inner().cli_version.copy());
  EXPECT_TRUE(inner().api_cache.copy().empty());

  // Probes change nothing and connect nowhere.
  const Snapshot probed = *test::run_sync(core().probe_online(0));
  // A probe returns a snapshot equal to the current one, and probing a device returns the open
  // ports the snapshot already lists.
  EXPECT_EQ(probed, *core().snapshot());
  const Device& first = probed.devices.front();
  EXPECT_EQ(test::run_sync(core().probe_device(first.key)), first.open_ports);
}

TEST_F(DemoMode, LocalClientOperationsAreSimulated) {
  test::run_sync(core().refresh(false));
  const Device device = core().snapshot()->devices.front();
  const PingResult pong = test::run_sync(core().ping(device.key));
  EXPECT_TRUE(pong.ok);
  EXPECT_THROW(test::run_sync(core().ping("none/1")), CoreError);
  // Sending a path that does not exist still succeeds, since nothing is really sent.
  test::run_sync(core().send_file(device.key, "/nonexistent"));
  EXPECT_EQ(test::run_sync(core().local_profiles()).size(), 2u);
  test::run_sync(core().switch_profile("7f02"));
  test::run_sync(core().set_tailscale_running(false));

  const ServerTestResult r = test::run_sync(core().test_server("https://anything", std::nullopt, std::nullopt));
  // The message is fixed and does not depend on the URL passed in.
  EXPECT_EQ(r.message, "Verbunden mit Headscale v0.29.3 – 15 Geräte (Demo)");

  const ConnectOutcome outcome = test::run_sync(core().connect(device.key, ConnectKind::Ssh, std::nullopt));
  ASSERT_TRUE(std::holds_alternative<outcome::Launched>(outcome));
  EXPECT_TRUE(std::get<outcome::Launched>(outcome).description.starts_with("Demo: SSH zu "));
}

TEST_F(DemoMode, MetadataChangesKeepEverythingElseTheDeviceShows) {
  test::run_sync(core().refresh(false));
  // Returns a copy of the device with that key from the current snapshot; if none has it, the
  // failure is recorded and an empty Device is returned so the checks can go on.
  auto shown = [](const std::string& key) {
    const SharedSnapshot snapshot = core().snapshot();
    for (const Device& d : snapshot->devices) {
      if (d.key == key) return d;
    }
    ADD_FAILURE() << "no device " << key;
    return Device{};
  };
  // Read before every change: what the device shows, not an empty record.
  EXPECT_EQ(core().device_meta("kunden/6"), shown("kunden/6").meta);
  EXPECT_EQ(core().device_meta("kunden/6").alias, "Kanzlei am Markt · NAS");
  EXPECT_EQ(core().device_meta("kunden/999"), DeviceMeta{});

  // The star of the NAS, the bell of the first till, the notes of the
  // reception PC: one field changes, alias, group, notes and flags stay.
  DeviceMeta nas = shown("kunden/6").meta;
  nas.favorite = false;
  // Only the favorite flag is changed through the engine; nas is the expected result with every
  // other field as before.
  core().set_favorite("kunden/6", false);

  DeviceMeta till = core().device_meta("kunden/11");
  ASSERT_TRUE(till.favorite && till.notify);
  till.notify = false;
  core().save_device_meta("kunden/11", till);

  DeviceMeta reception = core().device_meta("kunden/3");
  ASSERT_FALSE(reception.notes.empty());
  reception.notes += " Schlüssel beim Empfang.";
  core().save_device_meta("kunden/3", reception);

  // The refresh at the end of the first pass makes the second pass check that the changes survive
  // a refresh.
  for (int pass = 0; pass < 2; ++pass) { // as saved, then after the next refresh
    EXPECT_EQ(shown("kunden/6").meta, nas);
    EXPECT_EQ(shown("kunden/6").name, "Kanzlei am Markt · NAS");
    EXPECT_EQ(shown("kunden/11").meta, till);
    EXPECT_TRUE(shown("kunden/11").meta.favorite);
    EXPECT_EQ(shown("kunden/11").name, "Kasse 1 · Café Rösterei");
    EXPECT_EQ(shown("kunden/3").meta, reception);
    EXPECT_TRUE(shown("kunden/3").meta.favorite);
    test::run_sync(core().refresh(false));
  }
}

TEST_F(DemoMode, AdministrationReachesTheDemoServer) {
  EXPECT_FALSE(test::run_sync(core().hs_users("kunden")).empty());
  // The unknown server is rejected when hs_users is called, before any awaitable is run.
  EXPECT_THROW((void)core().hs_users("nope"), CoreError);
  // Join commands name the profile's URL, not the loopback demo server.
  const JoinCommands join = core().join_commands("kunden", "k");
  // The join command must contain the profile's URL and must not contain the loopback address of
  // the demo server.
  EXPECT_EQ(join.tailscale_up.find("127.0.0.1"), std::string::npos);
  EXPECT_NE(join.tailscale_up.find(core().servers()[0].url), std::string::npos);
}

} // namespace
} // namespace tdw
