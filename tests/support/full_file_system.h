#pragma once

#include <sys/types.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace tdw::test {

// A small file system that can be filled up: a tmpfs mounted over a folder
// inside a private mount namespace of a child process, so that nothing of
// it reaches the rest of the machine. This process reaches it through the
// child's root (/proc/PID/root); programs run in it through nsenter. It is
// gone with the object once no program started into it runs any more.
// Mounting needs root.
class FullFileSystem {
 public:
  // Mounts it over `folder`, which must exist.
  explicit FullFileSystem(const std::filesystem::path& folder);
  ~FullFileSystem();
  FullFileSystem(const FullFileSystem&) = delete;
  FullFileSystem& operator=(const FullFileSystem&) = delete;

  // Why there is none, as a test's reason to skip; "" once it is mounted.
  const std::string& missing() const { return missing_; }

  // A path of the namespace (under the mounted folder, or anywhere else) as
  // this process reaches it.
  std::filesystem::path reach(const std::filesystem::path& path) const;

  // Takes up its free space: after this, no file on it grows by a block.
  void fill() const;

  // nsenter, and the arguments before a program's own that run the program
  // in the namespace.
  static std::filesystem::path enterProgram();
  std::vector<std::string> enterArguments() const;

 private:
  std::filesystem::path folder_;
  std::string missing_;
  pid_t child_ = -1;
  int hold_ = -1; // the child keeps the namespace until this end is closed
};

// Whatever else writes to a full file system, as logs that keep growing:
// until the object ends, each of `count` threads appends pages to a file of
// its own in `folder` ("log-0", "log-1", ...), so that a block any other
// file there gives up is taken at once, also while other programs keep the
// processors busy. Throws when a file cannot be opened.
class GrowingFiles {
 public:
  GrowingFiles(const std::filesystem::path& folder, int count);
  ~GrowingFiles();
  GrowingFiles(const GrowingFiles&) = delete;
  GrowingFiles& operator=(const GrowingFiles&) = delete;

 private:
  void stop();

  std::vector<int> fds_;
  std::atomic<bool> done_{false};
  std::vector<std::thread> threads_;
};

} // namespace tdw::test
