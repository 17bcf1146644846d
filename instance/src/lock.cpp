#include "instance/lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <utility>

namespace tdw::instance {
namespace {

constexpr const char* kLockName = "app.tidewell.Tidewell.lock";

} // namespace

std::string lockPath(const std::string& socket_path) {
  return (std::filesystem::path(socket_path).parent_path() / kLockName).string();
}

LockAttempt InstanceLock::take(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return {Outcome::Unavailable, std::nullopt, errno};
  int locked;
  do {
    locked = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) return {Outcome::HeldElsewhere, std::nullopt, 0};
    return {Outcome::Unavailable, std::nullopt, error};
  }
  return {Outcome::Taken, InstanceLock(fd), 0};
}

bool InstanceLock::heldElsewhere(const std::string& path) {
  return take(path).outcome == Outcome::HeldElsewhere;
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), keep_(std::exchange(other.keep_, false)) {}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0 && !keep_) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    keep_ = std::exchange(other.keep_, false);
  }
  return *this;
}

InstanceLock::~InstanceLock() {
  if (fd_ >= 0 && !keep_) ::close(fd_);
}

} // namespace tdw::instance
