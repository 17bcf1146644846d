/*
 * Checks AppConfig::load and AppConfig::save against a config.json in a fresh temporary folder for
 * each test. The fixture makes a unique root with mkdtemp and points dir_ at a subfolder it does
 * not create. TearDown deletes the whole root, so each test decides whether the folder and the
 * file exist. Failures are expected as CoreError of kind Config, and the tests compare their
 * messages as text. The cases cover a missing file, the version on load, cleaning on save,
 * refusing to overwrite an unreadable file, a size-limited child process, and eight writers racing
 * a reader.
 */
#include "config/app_config.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "config/config_format.h"
#include "error.h"
#include "support/file_text.h"

namespace tdw {
namespace {

namespace fs = std::filesystem;

class AppConfigStore : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tdw-config-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in the buffer itself, so pattern holds the created
    // folder's name afterwards; nullptr means nothing was made, and the test stops.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    dir_ = root_ / "Tidewell";
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path file() const { return dir_ / "config.json"; }
  // What an older version left behind from a save that did not end.
  fs::path old_temp_file() const { return dir_ / ".config.json.tmp"; }
  // The names in the folder, sorted.
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    // directory_iterator yields entries in no set order, hence the sort before comparing against
    // fixed lists.
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  static void write(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    // The unnamed ofstream is closed at the end of this statement, so the text is on disk before
    // the caller reads it.
    std::ofstream(path, std::ios::binary) << text;
  }
  // Returns "<no error>" when load succeeds, so a test that expected a failure sees a plain
  // mismatch instead of an exception.
  std::string load_error() const {
    try {
      AppConfig::load(dir_);
    } catch (const CoreError& e) {
      EXPECT_EQ(e.kind(), ErrorKind::Config);
      return e.message();
    }
    return "<no error>";
  }

  fs::path root_;
  fs::path dir_;
};

TEST_F(AppConfigStore, MissingFileGivesTheNewConfigurationAndWritesNothing) {
  fs::create_directories(dir_);
  EXPECT_EQ(AppConfig::load(dir_), AppConfig{});
  EXPECT_EQ(AppConfig{}.version, 1u);
  EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(AppConfigStore, LoadSetsVersionOneWhateverTheFileHolds) {
  write(file(), R"({"version": 7, "onboarded": true})");
  AppConfig c = AppConfig::load(dir_);
  EXPECT_EQ(c.version, 1u);
  EXPECT_TRUE(c.onboarded);
  AppConfig::save(c, dir_);
  EXPECT_NE(test::file_text(file()).find("\"version\": 1,"), std::string::npos);

  write(file(), "{}");
  // The format reader gives version 0 for "{}", so this equality shows that load sets version 1 in
  // that case too.
  EXPECT_EQ(AppConfig::load(dir_), AppConfig{});
}

TEST_F(AppConfigStore, LoadFailures) {
  write(file(), "");
  EXPECT_EQ(load_error(), "JSON: EOF while parsing a value at line 1 column 0");
  write(file(), "{\"servers\": [{\"id\": \"a\"}]}");
  EXPECT_EQ(load_error(), "JSON: missing field `name` at line 1 column 24");
  fs::remove(file());
  // A folder named config.json makes the read fail with a system error rather than a JSON one.
  fs::create_directories(file());
  EXPECT_EQ(load_error(), "Ist ein Ordner (Code 21)");
}

TEST_F(AppConfigStore, SaveWritesTheCleanedCopyAndKeepsTheRecord) {
  AppConfig c;
  c.servers.push_back({"s1", "Büro", "https://hs.example", std::nullopt, true});
  c.devices["s1/1"] = DeviceMeta{};  // cleared metadata: not written
  DeviceMeta empty_alias;
  empty_alias.alias = "";
  c.devices["s1/2"] = empty_alias;  // present but empty alias: written
  const AppConfig before = c;

  AppConfig::save(c, dir_);
  // save gets c and leaves it as it was; dropping cleared device metadata and clearing has_api_key
  // happen only in what is written.
  EXPECT_EQ(c, before);
  const std::string text = test::file_text(file());
  EXPECT_EQ(text.find("s1/1"), std::string::npos);
  EXPECT_NE(text.find("\"s1/2\""), std::string::npos);
  EXPECT_NE(text.find("\"has_api_key\": false"), std::string::npos);
  EXPECT_EQ(files(), std::vector<std::string>{"config.json"});

  AppConfig expected = before;
  expected.devices.erase("s1/1");
  expected.servers[0].has_api_key = false;
  EXPECT_EQ(AppConfig::load(dir_), expected);
}

TEST_F(AppConfigStore, HasApiKeyFromTheFileIsKeptOnLoad) {
  write(file(), R"({"servers": [{"id": "a", "name": "b", "url": "c", "has_api_key": true}]})");
  EXPECT_TRUE(AppConfig::load(dir_).servers.at(0).has_api_key);
}

TEST_F(AppConfigStore, SaveRecreatesADeletedDirectoryAndLeavesALeftOverTempFileAlone) {
  AppConfig c;
  c.onboarded = true;
  AppConfig::save(c, dir_);
  // Removing root_ takes dir_ with it, so the second save has to make the whole path.
  fs::remove_all(root_);
  AppConfig::save(c, dir_);
  EXPECT_EQ(AppConfig::load(dir_), c);

  write(old_temp_file(), "{ half a file");
  EXPECT_EQ(AppConfig::load(dir_), c);
  c.settings.ssh_default_user = "admin";
  AppConfig::save(c, dir_);
  EXPECT_EQ(AppConfig::load(dir_), c);
  // The leftover temp file is neither read by load nor removed by save.
  EXPECT_EQ(files(), (std::vector<std::string>{".config.json.tmp", "config.json"}));
}

TEST_F(AppConfigStore, FailedSaveLeavesTheOldFileComplete) {
  AppConfig c;
  c.onboarded = true;
  AppConfig::save(c, dir_);
  const std::string old_text = test::file_text(file());

  // In a child process whose files may not grow beyond 100 bytes, the new
  // content cannot be written.
  c.settings.ssh_default_user = "changed";
  // Runs in the death-test child. SIGXFSZ, which ends the process by default when a write passes
  // RLIMIT_FSIZE, is ignored, so the write fails with an error that save can report.
  const auto save_with_small_files = [&] {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    // 100 bytes is far below the 627 bytes of even a default file, so the new content cannot fit.
    limit.rlim_cur = limit.rlim_max = 100;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    try {
      AppConfig::save(c, dir_);
    } catch (const CoreError& e) {
      std::fprintf(stderr, "%s: %s\n", e.kind() == ErrorKind::Config ? "Config" : "other", e.message().c_str());
      // _Exit ends the child at once; code 3 means save threw, and the stderr line carries its
      // kind and message for the matcher below.
      std::_Exit(3);
    }
    std::_Exit(0);
  };
  EXPECT_EXIT(save_with_small_files(), ::testing::ExitedWithCode(3),
              "Config: Einstellungen nicht gespeichert: Datei zu groß \\(Code 27\\)");
  EXPECT_EQ(test::file_text(file()), old_text);
  EXPECT_EQ(files(), std::vector<std::string>{"config.json"});
}

// A save that a system call ends says that the configuration was not saved.
TEST_F(AppConfigStore, FailedSystemCallsNameTheSave) {
  const auto save_error = [&] {
    try {
      AppConfig::save(AppConfig{}, dir_);
    } catch (const CoreError& e) {
      EXPECT_EQ(e.kind(), ErrorKind::Config);
      return e.message();
    }
    return std::string("(saved)");
  };
  // The configuration folder cannot be made: a file lies where it belongs.
  write(root_ / "file", "x");
  // A component of the path is a regular file, so the folder cannot be created.
  dir_ = root_ / "file" / "Tidewell";
  EXPECT_EQ(save_error(), "Einstellungen nicht gespeichert: Ist kein Ordner (Code 20)");
  // The file in place cannot be read: it is a folder.
  dir_ = root_ / "Tidewell";
  fs::create_directories(file());
  EXPECT_EQ(save_error(), "Einstellungen nicht gespeichert: Ist ein Ordner (Code 21)");
}

TEST_F(AppConfigStore, AnUnreadableFileIsNeverOverwritten) {
  const std::string damaged = "{\"servers\": [{\"id\": \"a\", \"name\": \"b\"";
  write(file(), damaged);
  try {
    // save reads the existing file before writing and fails on a parse error, so the damaged text
    // stays as it was.
    AppConfig::save(AppConfig{}, dir_);
    ADD_FAILURE() << "save succeeded";
  } catch (const CoreError& e) {
    EXPECT_EQ(e.message(), "JSON: EOF while parsing an object at line 1 column 36");
  }
  EXPECT_EQ(test::file_text(file()), damaged);

  fs::remove(file());
  write(file(), "");  // what an interrupted write could leave behind
  EXPECT_THROW(AppConfig::save(AppConfig{}, dir_), CoreError);
  EXPECT_EQ(test::file_text(file()), "");
}

TEST_F(AppConfigStore, ConcurrentSavesAlwaysLeaveAValidFile) {
  constexpr int kThreads = 8;
  constexpr int kSavesPerThread = 10;
  // Configurations of different sizes, so that interleaved writes would show.
  std::vector<AppConfig> configs(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    configs[t].settings.ssh_default_user = "user" + std::to_string(t);
    // Thread t gets t*20 devices with notes of t*10 characters: thread 0 writes none, and thread 7
    // writes 140 devices with 70-character notes.
    for (int d = 0; d < t * 20; ++d) configs[t].devices["s/" + std::to_string(d)].notes = std::string(t * 10, 'x');
  }
  // The file exists before the reader starts, so every load in the loop parses a written file.
  AppConfig::save(configs[0], dir_);

  std::atomic<bool> done{false};
  std::atomic<int> bad_reads{0};
  std::thread reader([&] {
    while (!done) {
      try {
        AppConfig::load(dir_);
      } catch (const CoreError&) {
        // A load failure here means the reader saw a half-written or mixed file.
        ++bad_reads;
      }
    }
  });
  std::vector<std::thread> writers;
  std::atomic<int> failed_saves{0};
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&, t] {
      for (int i = 0; i < kSavesPerThread; ++i) {
        try {
          AppConfig::save(configs[t], dir_);
        } catch (const CoreError&) {
          ++failed_saves;
        }
      }
    });
  }
  for (std::thread& w : writers) w.join();
  done = true;
  reader.join();

  EXPECT_EQ(failed_saves, 0);
  EXPECT_EQ(bad_reads, 0);
  const AppConfig last = AppConfig::load(dir_);
  // The final file must be exactly one of the eight configurations, not a mix of them.
  EXPECT_NE(std::find(configs.begin(), configs.end(), last), configs.end());
  EXPECT_EQ(files(), std::vector<std::string>{"config.json"});
}

} // namespace
} // namespace tdw
