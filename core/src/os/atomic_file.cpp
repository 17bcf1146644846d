#include "os/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "error.h"
#include "os/random_id.h"
#include "os/unique_fd.h"

namespace tdw::os {
namespace {


// Removes the temporary file unless the rename has taken it.
class TempFile {
public:
  explicit TempFile(std::filesystem::path path) : path_(std::move(path)) {}
  ~TempFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::filesystem::path& path() const { return path_; }
  void release() { path_.clear(); }

private:
  std::filesystem::path path_;
};

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      throw CoreError::from_errno(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// A new file beside `path`, opened for writing; never one that exists (a
// left-over file or another writer's).
std::pair<UniqueFd, std::filesystem::path> create_temp(const std::filesystem::path& path, mode_t mode) {
  const std::string prefix = "." + path.filename().string() + ".";
  for (int attempt = 0;; ++attempt) {
    std::filesystem::path temp = path.parent_path() / (prefix + uuid_v4_hex().substr(0, 12) + ".tmp");
    UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (fd.get() >= 0) return {std::move(fd), std::move(temp)};
    if (errno != EEXIST || attempt == 8) throw CoreError::from_errno(errno);
  }
}

// Makes a rename inside `dir` durable. File systems that cannot flush a
// folder say so with EINVAL; that is not a failure.
void sync_directory(const std::filesystem::path& dir) {
  UniqueFd fd(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) throw CoreError::from_errno(errno);
  if (::fsync(fd.get()) != 0 && errno != EINVAL) throw CoreError::from_errno(errno);
}

} // namespace

void replace_file(const std::filesystem::path& path, std::string_view bytes, mode_t mode) {
  auto [fd, temp_path] = create_temp(path, mode);
  TempFile temp(std::move(temp_path));
  write_all(fd.get(), bytes);
  if (::fsync(fd.get()) != 0) throw CoreError::from_errno(errno);
  if (fd.close() != 0) throw CoreError::from_errno(errno);
  if (::rename(temp.path().c_str(), path.c_str()) != 0) throw CoreError::from_errno(errno);
  temp.release();
  sync_directory(path.parent_path());
}

} // namespace tdw::os
