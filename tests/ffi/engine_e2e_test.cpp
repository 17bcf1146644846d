// The exported functions over the real engine: a core in a scratch folder,
// the recorded `tailscale` client as its local program, no Secret Service.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "ffi/wire.h"
#include "ffi_test_util.h"
#include "support/scoped_env.h"
#include "support/scratch_dir.h"
#include "support/build_paths.h"

namespace tdw::ffi::testing {
namespace {

// Tests store this path as the settings' tailscale_path, so refresh runs the recorded client from
// the test data folder.
const std::string kFakeTailscale = std::string(tdw::test::data_dir()) + "/tailscale/fake-tailscale";

using test::ScopedEnv;

// Calls the constructor export; the handle, or 0 with the status filled.
std::uint64_t new_core(const std::filesystem::path& config, const std::filesystem::path& cache,
                       TidewellCoreCallStatus& status) {
  // The optional third argument goes over as an encoded empty optional.
  return tidewell_core_fn_constructor_core_new(arg_text(config.string()), arg_text(cache.string()),
                                               arg_value(std::optional<std::string>{}), &status);
}

// Each test gets its own scratch folder and a core opened over its config subfolder; close and
// open can be called mid-test to reopen over the same files.
class EngineE2e : public ::testing::Test {
 protected:
  void SetUp() override { open(); }
  void TearDown() override { close(); }

  // The config subfolder need not exist yet; the settings test below sees config.json appear only
  // after saving.
  void open() {
    auto status = fresh_status();
    handle_ = new_core(config_dir(), dir_ / "cache", status);
    ASSERT_EQ(status.code, 0) << take_text(status.error_buf);
    ASSERT_NE(handle_, 0u);
  }
  void close() {
    if (handle_ == 0) return;
    auto status = fresh_status();
    // std::exchange zeroes handle_ before the free, so a later close, including the one in
    // TearDown, returns at once.
    tidewell_core_fn_free_core(std::exchange(handle_, 0), &status);
  }

  std::filesystem::path config_dir() const { return dir_ / "config"; }

  // One reference for one call, as the other side hands them over.
  std::uint64_t ref() {
    auto status = fresh_status();
    // Every method export below is given a fresh clone, while handle_ itself is kept for the final
    // free.
    return tidewell_core_fn_clone_core(handle_, &status);
  }

  Settings settings() {
    auto status = fresh_status();
    const auto result = tidewell_core_fn_method_core_settings(ref(), &status);
    EXPECT_EQ(status.code, 0);
    // take_value frees the result buffer after reading it, and an empty buffer from a failed call
    // still goes through the free.
    return take_value<Settings>(result);
  }
  void save_settings(const Settings& settings) {
    auto status = fresh_status();
    tidewell_core_fn_method_core_save_settings(ref(), arg_value(settings), &status);
    ASSERT_EQ(status.code, 0) << take_text(status.error_buf);
  }
  ServerProfile save_server(const std::string& name, const std::string& url) {
    auto status = fresh_status();
    // The id is left empty; the returned profile carries the id the core assigned, which the
    // servers test checks is non-empty.
    const auto result = tidewell_core_fn_method_core_save_server(
        ref(), arg_value(ServerProfile{"", name, url, std::nullopt, false}),
        arg_value(std::optional<std::string>{}), &status);
    EXPECT_EQ(status.code, 0);
    return take_value<ServerProfile>(result);
  }
  std::vector<ServerProfile> servers() {
    auto status = fresh_status();
    const auto result = tidewell_core_fn_method_core_servers(ref(), &status);
    EXPECT_EQ(status.code, 0);
    return take_value<std::vector<ServerProfile>>(result);
  }
  Snapshot refresh(bool include_api) {
    // The flag goes over as 1 or 0; the future is driven until ready, completed, then freed, in
    // that order.
    const std::uint64_t future = tidewell_core_fn_method_core_refresh(ref(), include_api ? 1 : 0);
    drive(future);
    const Completed done = complete(future);
    tidewell_core_future_free_buffer(future);
    EXPECT_EQ(done.code, 0) << std::string(done.bytes.begin(), done.bytes.end());
    // The result bytes are read only on code 0; on failure the error bytes are printed and an
    // empty Snapshot is returned.
    return done.code == 0 ? read_whole<Snapshot>(done.bytes) : Snapshot{};
  }

  // Without a session bus every keychain call fails at once.
  test::ScratchDir dir_;
  // Declared after dir_ so the path lies inside the scratch folder; no socket exists there, so any
  // connection to the session bus fails at once.
  ScopedEnv no_bus_{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir_ / "no-bus").string()};
  std::uint64_t handle_ = 0;
};

TEST_F(EngineE2e, ConstructorReportsAnUnreadableConfigurationAsConfigError) {
  test::ScratchDir other;
  std::filesystem::create_directories(other / "config");
  // Truncated JSON makes the constructor fail: it returns handle 0 and fills the status.
  std::ofstream(other / "config" / "config.json") << "{\"servers\": [";
  auto status = fresh_status();
  EXPECT_EQ(new_core(other / "config", other / "cache", status), 0u);
  ASSERT_EQ(status.code, 1);
  const Lowered error = take_error(status.error_buf);
  // The test expects kind 1 for this configuration error, with the parser's message prefixed by
  // "JSON: ".
  EXPECT_EQ(error.kind, 1);
  EXPECT_TRUE(error.text.starts_with("JSON: ")) << error.text;
}

TEST_F(EngineE2e, SettingsRoundTripThroughTheFileOnDisk) {
  Settings changed = settings();
  EXPECT_EQ(changed, Settings::defaults());
  changed.ssh_default_user = "admin";
  changed.tailscale_path = kFakeTailscale;
  changed.probe_ports = {22, 5900};
  save_settings(changed);
  EXPECT_EQ(settings(), changed);
  EXPECT_TRUE(std::filesystem::exists(config_dir() / "config.json"));

  // A new core over the same folder reads them back.
  close();
  open();
  EXPECT_EQ(settings(), changed);
}

TEST_F(EngineE2e, ServersAreSavedListedAndDeleted) {
  EXPECT_TRUE(servers().empty());
  const ServerProfile saved = save_server("Ops", "hs.example.org/");
  EXPECT_FALSE(saved.id.empty());
  // The saved url gains an https scheme and loses its trailing slash.
  EXPECT_EQ(saved.url, "https://hs.example.org");
  EXPECT_FALSE(saved.has_api_key);
  EXPECT_EQ(servers(), std::vector<ServerProfile>{saved});

  // The profile goes even though the keychain cannot be reached.
  auto status = fresh_status();
  tidewell_core_fn_method_core_delete_server(ref(), arg_text(saved.id), &status);
  EXPECT_EQ(status.code, 0);
  EXPECT_TRUE(servers().empty());
}

TEST_F(EngineE2e, RefreshRunsTheLocalClientAndFeedsTheSshCommand) {
  Settings s = settings();
  s.tailscale_path = kFakeTailscale;
  s.ssh_default_user = "admin";
  save_settings(s);
  const ServerProfile srv = save_server("Ops", "https://hs.example.org");

  const Snapshot snap = refresh(true);
  EXPECT_TRUE(snap.local.available);
  EXPECT_EQ(snap.local.tailnet, "ops");
  ASSERT_EQ(snap.devices.size(), 3u);
  // Every device from the refresh is tagged with the id of the only saved server.
  for (const Device& d : snap.devices) EXPECT_EQ(d.server_id, srv.id) << d.name;

  auto status = fresh_status();
  const auto stored = tidewell_core_fn_method_core_snapshot(ref(), &status);
  // The snapshot the core keeps must equal the one refresh returned.
  EXPECT_EQ(take_value<std::optional<Snapshot>>(stored), snap);

  const std::string command =
      take_text(tidewell_core_fn_method_core_ssh_command(ref(), arg_text(srv.id + "/1"), &status));
  EXPECT_EQ(status.code, 0);
  EXPECT_EQ(command, "ssh -o StrictHostKeyChecking=accept-new admin@100.64.0.1");
}

TEST_F(EngineE2e, NotFoundIsLoweredWithItsKind) {
  // Synchronously: a device the snapshot does not hold.
  auto status = fresh_status();
  const auto none = tidewell_core_fn_method_core_ssh_command(ref(), arg_text("nope/9"), &status);
  // A failed synchronous call returns no result buffer and puts the lowered error in the status.
  EXPECT_EQ(none.data, nullptr);
  ASSERT_EQ(status.code, 1);
  EXPECT_EQ(take_error(status.error_buf), (Lowered{8, "Nicht gefunden: Gerät nope/9"}));

  // Through a future: a server id that names no profile.
  const std::uint64_t users = tidewell_core_fn_method_core_hs_users(ref(), arg_text("nope"));
  // A single poll result of 0: the lookup fails before any task starts, so the future is ready at
  // the first poll.
  EXPECT_EQ(drive(users), (std::vector<std::int8_t>{0}));
  const Completed done = complete(users);
  tidewell_core_future_free_buffer(users);
  ASSERT_EQ(done.code, 1);
  EXPECT_EQ(as_error(done.bytes), (Lowered{8, "Nicht gefunden: Server nope"}));
}

// The demo variable is set only while the core is built and restored before refresh, yet refresh
// still returns demo data.
TEST(EngineE2eDemo, RefreshGivesTheDemoSnapshot) {
  test::ScratchDir runtime;
  ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.path().string());
  std::uint64_t handle = 0;
  {
    ScopedEnv demo("TDW_DEMO", "1");
    auto status = fresh_status();
    handle = new_core(runtime / "unused", runtime / "cache", status);
    ASSERT_EQ(status.code, 0) << take_text(status.error_buf);
  }
  auto status = fresh_status();
  const std::uint64_t future =
      tidewell_core_fn_method_core_refresh(tidewell_core_fn_clone_core(handle, &status), 1);
  drive(future);
  const Completed done = complete(future);
  tidewell_core_future_free_buffer(future);
  ASSERT_EQ(done.code, 0) << std::string(done.bytes.begin(), done.bytes.end());
  const auto snap = read_whole<Snapshot>(done.bytes);
  EXPECT_FALSE(snap.devices.empty());
  EXPECT_EQ(snap.servers.size(), 2u);
  // The demo core never creates the config path it was given.
  EXPECT_FALSE(std::filesystem::exists(runtime / "unused"));
  // No fixture owns this handle, so the test frees it itself.
  tidewell_core_fn_free_core(handle, &status);
  EXPECT_EQ(status.code, 0);
}

} // namespace
} // namespace tdw::ffi::testing
