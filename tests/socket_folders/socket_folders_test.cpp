// Which runtime folder the user's sockets go to: $XDG_RUNTIME_DIR only when
// it is a real folder of this user's that nobody else can use, given as an
// absolute path, and the socket's path fits in it; any other is passed over
// for the next folder of the list.

#include "socket_folders/socket_folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "support/scoped_env.h"
#include "support/scratch_dir.h"

namespace tdw::socket_folders {
namespace {

namespace fs = std::filesystem;

constexpr const char* kName = "app.sock";

// A folder made with exactly `mode`, whatever the umask.
fs::path folderOfMode(const fs::path& path, mode_t mode) {
  fs::create_directories(path);
  EXPECT_EQ(::chmod(path.c_str(), mode), 0) << path;
  return path;
}

// The socket path given for $XDG_RUNTIME_DIR set to `runtime`.
std::optional<std::string> socketPathWith(const std::string& runtime) {
  const test::ScopedEnv variable("XDG_RUNTIME_DIR", runtime);
  return privateSocketPath(kName);
}

bool liesIn(const std::optional<std::string>& path, const std::string& folder) {
  return path && path->starts_with(folder + "/");
}

// Each test with a scratch folder in which it makes its runtime folders.
class PrivateSocketPath : public ::testing::Test {
 protected:
  test::ScratchDir dir_;
};

TEST_F(PrivateSocketPath, TakesTheRuntimeFolderOnlyWhenItIsTheUsersAlone) {
  const struct {
    const char* name;
    // Makes the folder in the scratch folder; returns what $XDG_RUNTIME_DIR says.
    std::function<std::string(const fs::path& dir)> make;
    bool taken;
  } cases[] = {
      {"mode 0700", [](const fs::path& dir) { return folderOfMode(dir / "own", 0700).string(); }, true},
      {"mode 0755", [](const fs::path& dir) { return folderOfMode(dir / "open", 0755).string(); }, false},
      {"the group may use it", [](const fs::path& dir) { return folderOfMode(dir / "group", 0770).string(); },
       false},
      {"others may pass through it",
       [](const fs::path& dir) { return folderOfMode(dir / "through", 0701).string(); }, false},
      {"a symbolic link to a folder of mode 0700",
       [](const fs::path& dir) {
         fs::create_directory_symlink(folderOfMode(dir / "target", 0700), dir / "link");
         return (dir / "link").string();
       },
       false},
      {"a file of mode 0700",
       [](const fs::path& dir) {
         std::ofstream(dir / "file") << "kein Ordner";
         fs::permissions(dir / "file", fs::perms::owner_all, fs::perm_options::replace);
         return (dir / "file").string();
       },
       false},
      // Taken from the working folder, it would name another socket in
      // each one.
      {"a relative path to a folder of mode 0700",
       [](const fs::path& dir) { return fs::relative(folderOfMode(dir / "relative", 0700)).string(); }, false},
      {"a folder of mode 0700 too long for the socket's path",
       [](const fs::path& dir) {
         const fs::path folder = dir / std::string(100, 'l');
         EXPECT_FALSE(fitsSocketAddress((folder / kName).string()));
         return folderOfMode(folder, 0700).string();
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string runtime = c.make(dir_.path());
    const std::optional<std::string> path = socketPathWith(runtime);
    if (c.taken) {
      EXPECT_EQ(path, runtime + "/" + kName);
    } else {
      EXPECT_FALSE(liesIn(path, runtime)) << path.value_or("");
    }
  }
}

// A suite of its own: only root can give a folder to another user.
class PrivateSocketPathAsRoot : public PrivateSocketPath {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
  }
};

TEST_F(PrivateSocketPathAsRoot, PassesOverAFolderOfAnotherUser) {
  const fs::path theirs = folderOfMode(dir_ / "theirs", 0700);
  ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
  const std::optional<std::string> path = socketPathWith(theirs.string());
  EXPECT_FALSE(liesIn(path, theirs.string())) << path.value_or("");
}

} // namespace
} // namespace tdw::socket_folders
