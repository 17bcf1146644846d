/*
 * Tests creating a core and its basic state. Each core is built in a scratch directory with an
 * in-memory keychain and a recording launcher as seams. Creation keeps the helper path only if a
 * file exists there, creates the configuration directory, and starts the askpass broker unless its
 * run folder is unusable. It throws a Config error on unreadable JSON. Further cases cover device
 * lookup with no snapshot or with duplicate keys, and settings that stay in memory when
 * config.json cannot be written.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "error.h"
#include "support/engine_harness.h"
#include "support/run_sync.h"

namespace tdw {
namespace {

using test::EngineHarness;
using test::ScratchDir;

void write_file(const std::filesystem::path& path, const std::string& content) {
  // Binary mode with trunc writes the content byte for byte over any earlier file. The temporary
  // stream closes at the end of the statement, so the file is complete before the next line reads
  // it.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

std::shared_ptr<Core> create(const std::filesystem::path& config, const std::filesystem::path& cache,
                             std::optional<std::string> helper = std::nullopt) {
  // Only the helper path varies between callers; the keychain and launcher seams are always the
  // in-memory store and the recording launcher.
  return Core::create(config.string(), cache.string(), std::move(helper),
                      Core::Seams{std::make_unique<keychain::MemoryStore>(), std::make_unique<test::RecordingLauncher>()});
}

TEST(CoreCreate, KeepsTheHelperPathOnlyWhenSomethingExistsThere) {
  ScratchDir dir;
  write_file(dir / "tdw", "");
  // An empty file counts as something existing at the path. Different configuration directories a
  // and b keep the two cores from sharing a configuration.
  EXPECT_EQ(create(dir / "a", dir / "c", (dir / "tdw").string())->inner_for_test()->helper_path(), dir / "tdw");
  EXPECT_FALSE(create(dir / "b", dir / "c", (dir / "missing").string())->inner_for_test()->helper_path());
}

TEST(CoreCreate, CreatesTheConfigurationDirectoryAndStartsTheBroker) {
  ScratchDir dir;
  auto core = create(dir / "deep" / "config", dir / "cache");
  EXPECT_TRUE(std::filesystem::is_directory(dir / "deep" / "config"));
  // A socket path is present only when the broker could set up its socket, which depends on the
  // run folder used in the next test.
  EXPECT_TRUE(core->inner_for_test()->askpass().socket_path().has_value());
  EXPECT_EQ(core->version(), "0.2.1");
  EXPECT_EQ(core->settings(), Settings::defaults());
}

TEST(CoreCreate, AnUnusableRunFolderOnlyCostsTheBrokerSocket) {
  ScratchDir dir;
  std::filesystem::create_directories(dir / "config");
  // The run folder sits inside the configuration directory; a regular file in its place makes the
  // broker socket unavailable while creation itself still succeeds.
  write_file(dir / "config" / "run", "a file where the folder belongs");
  auto core = create(dir / "config", dir / "cache");
  EXPECT_FALSE(core->inner_for_test()->askpass().socket_path().has_value());
}

TEST(CoreCreate, FailsOnAnUnreadableConfigurationOrDirectory) {
  ScratchDir dir;
  std::filesystem::create_directories(dir / "bad");
  // Malformed JSON fails creation with kind Config and a message prefixed "JSON: ".
  write_file(dir / "bad" / "config.json", "{not json");
  try {
    create(dir / "bad", dir / "cache");
    FAIL() << "created";
  } catch (const CoreError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::Config);
    EXPECT_TRUE(e.message().starts_with("JSON: ")) << e.message();
  }
  write_file(dir / "file", "");
  // A configuration directory below a regular file cannot be created, so creation throws as well.
  EXPECT_THROW(create(dir / "file" / "config", dir / "cache"), CoreError);
}

TEST(CoreState, NoSnapshotBeforeTheFirstRefresh) {
  EngineHarness h(false);
  EXPECT_FALSE(h.core->snapshot());
  try {
    // Before any refresh there is no snapshot, so every device lookup ends in the not-found error.
    h.inner().device("srv/1");
    FAIL();
  } catch (const CoreError& e) {
    EXPECT_EQ(e.message(), "Nicht gefunden: Gerät srv/1");
  }
}

TEST(CoreState, DeviceLookupTakesTheFirstOfTwoWithOneKey) {
  EngineHarness h(false);
  Snapshot s;
  s.devices.resize(2);
  s.devices[0].key = s.devices[1].key = "x/1";
  s.devices[0].name = "first";
  s.devices[1].name = "second";
  h.inner().snapshot.store(s);
  // When two devices share a key, the lookup returns the first one in vector order.
  EXPECT_EQ(h.inner().device("x/1").name, "first");
}

TEST(CoreState, SaveSettingsKeepsTheNewSettingsWhenTheFileCannotBeWritten) {
  EngineHarness h(false);
  Settings settings = h.core->settings();
  settings.ssh_default_user = "root";
  h.core->save_settings(settings);
  EXPECT_EQ(AppConfig::load(h.config_dir()).settings.ssh_default_user, "root");

  // A config.json that no longer reads as a configuration is never overwritten.
  write_file(h.config_dir() / "config.json", "garbage");
  settings.ssh_default_user = "admin";
  // The write fails because the file no longer parses, yet the in-memory settings already hold the
  // new value, so settings() and the file disagree afterwards.
  EXPECT_THROW(h.core->save_settings(settings), CoreError);
  EXPECT_EQ(h.core->settings().ssh_default_user, "admin");
}

} // namespace
} // namespace tdw
