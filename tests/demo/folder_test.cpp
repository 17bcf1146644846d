/*
 * Tests folder_path(), which picks the demo folder under XDG_RUNTIME_DIR or else a per-user
 * temporary folder, and prepare_folder(), which creates or empties that folder. Each test gets a
 * fresh mkdtemp base that TearDown removes, and folder_ points at "tidewell-demo" inside it.
 * expect_refused() demands a CoreError of kind Config whose message names the folder.
 * ScopedRuntimeDir sets or clears XDG_RUNTIME_DIR for one scope and restores the earlier value
 * afterwards.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "demo/folder.h"
#include "error.h"

namespace tdw::demo {
namespace {

namespace fs = std::filesystem;

// A private scratch folder that stands in for the runtime or temporary directory.
class DemoFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the X characters in place, so the pattern must be a writable array and not
    // a string literal.
    char pattern[] = "/tmp/tdw-demo-folder-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    base_ = pattern;
    folder_ = base_ / "tidewell-demo";
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(base_, ignored);
  }
  static mode_t mode_of(const fs::path& p) {
    struct stat st {};
    // lstat reports a symlink itself instead of its target; the mask keeps the permission bits
    // together with setuid, setgid and sticky.
    EXPECT_EQ(::lstat(p.c_str(), &st), 0);
    return st.st_mode & 07777;
  }
  void expect_refused() {
    try {
      prepare_folder(folder_);
      ADD_FAILURE() << "folder accepted";
    } catch (const CoreError& e) {
      EXPECT_EQ(e.kind(), ErrorKind::Config);
      EXPECT_NE(e.message().find(folder_.string()), std::string::npos) << e.message();
    }
  }
  fs::path base_;
  fs::path folder_;
};

class ScopedRuntimeDir {
 public:
  explicit ScopedRuntimeDir(const char* value) {
    // The earlier value is copied before it is changed, so the destructor can put it back or clear
    // it.
    if (const char* old = std::getenv("XDG_RUNTIME_DIR")) old_ = old;
    if (value)
      ::setenv("XDG_RUNTIME_DIR", value, 1);
    else
      ::unsetenv("XDG_RUNTIME_DIR");
  }
  ~ScopedRuntimeDir() {
    if (old_)
      ::setenv("XDG_RUNTIME_DIR", old_->c_str(), 1);
    else
      ::unsetenv("XDG_RUNTIME_DIR");
  }

 private:
  std::optional<std::string> old_;
};

TEST_F(DemoFolder, PathFollowsRuntimeDirElsePerUserTemp) {
  {
    const ScopedRuntimeDir env("/run/user/4242");
    EXPECT_EQ(folder_path(), fs::path("/run/user/4242/tidewell-demo"));
  }
  const fs::path per_user = fs::temp_directory_path() / ("tidewell-demo-" + std::to_string(getuid()));
  // Unset, empty and relative values all fall back to the per-user folder named with the uid.
  for (const char* value : {static_cast<const char*>(nullptr), "", "relative/dir"}) {
    const ScopedRuntimeDir env(value);
    EXPECT_EQ(folder_path(), per_user) << (value ? value : "unset");
  }
}

TEST_F(DemoFolder, CreatedPrivateWithParents) {
  folder_ = base_ / "missing" / "parent" / "tidewell-demo";
  EXPECT_NO_THROW(prepare_folder(folder_));
  EXPECT_TRUE(fs::is_directory(folder_));
  EXPECT_EQ(mode_of(folder_), 0700u);
}

// Under umask 0277 a plain mkdir with 0700 yields 0500 (0700 & ~0277); the folder must still end
// up 0700.
TEST_F(DemoFolder, UmaskCannotWeakenOrLockTheFolder) {
  const mode_t old_umask = ::umask(0277);
  EXPECT_NO_THROW(prepare_folder(folder_));
  ::umask(old_umask);
  EXPECT_EQ(mode_of(folder_), 0700u);
}

TEST_F(DemoFolder, LeftoverOfEarlierRunIsEmptied) {
  prepare_folder(folder_);
  fs::create_directories(folder_ / "run" / "deep");
  std::ofstream(folder_ / "config.json") << "{}";
  std::ofstream(folder_ / "run" / "deep" / "file") << "x";
  // A link inside is removed, never followed.
  const fs::path outside = base_ / "outside";
  fs::create_directory(outside);
  std::ofstream(outside / "keep") << "x";
  fs::create_directory_symlink(outside, folder_ / "link");

  prepare_folder(folder_);
  EXPECT_TRUE(fs::is_empty(folder_));
  // Emptying keeps the folder itself and its 0700 mode.
  EXPECT_EQ(mode_of(folder_), 0700u);
  EXPECT_TRUE(fs::exists(outside / "keep"));
}

TEST_F(DemoFolder, PlantedSymlinkRefused) {
  const fs::path target = base_ / "elsewhere";
  fs::create_directory(target);
  ::chmod(target.c_str(), 0700);
  std::ofstream(target / "victim") << "x";
  // The link points at a private 0700 folder, yet it is refused, and neither the link nor its
  // target's contents are touched.
  fs::create_directory_symlink(target, folder_);
  expect_refused();
  EXPECT_TRUE(fs::is_symlink(folder_));
  EXPECT_TRUE(fs::exists(target / "victim"));
}

TEST_F(DemoFolder, PlantedFileRefused) {
  std::ofstream(folder_) << "x";
  expect_refused();
}

TEST_F(DemoFolder, WrongModeRefused) {
  // Any mode other than exactly 0700 is refused, including 0700 with the sticky bit; the planted
  // file shows that a refused folder is not emptied.
  for (const mode_t mode : {0755, 0777, 0750, 01700}) {
    fs::create_directory(folder_);
    std::ofstream(folder_ / "planted") << "x";
    ASSERT_EQ(::chmod(folder_.c_str(), mode), 0);
    expect_refused();
    EXPECT_TRUE(fs::exists(folder_ / "planted")) << std::oct << mode;
    fs::remove_all(folder_);
  }
}

// A suite of its own: only root can give a folder to another user.
class DemoFolderAsRoot : public DemoFolder {};

TEST_F(DemoFolderAsRoot, OtherOwnerRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
  fs::create_directory(folder_);
  ASSERT_EQ(::chmod(folder_.c_str(), 0700), 0);
  std::ofstream(folder_ / "planted") << "x";
  // Gives the folder to a uid and gid other than the current user's, which only root can do.
  ASSERT_EQ(::chown(folder_.c_str(), 65534, 65534), 0);
  expect_refused();
  EXPECT_TRUE(fs::exists(folder_ / "planted"));
}

} // namespace
} // namespace tdw::demo
