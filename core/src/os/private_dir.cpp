#include "os/private_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tdw::os {

std::error_code ensure_private_dir(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return ec;

  // O_NOFOLLOW: a symbolic link planted in place of the folder is refused
  // instead of having its target's mode changed.
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return {errno, std::system_category()};
  struct stat st {};
  int err = 0;
  if (::fstat(fd, &st) != 0) {
    err = errno;
  } else if (st.st_uid != ::geteuid()) {
    err = EPERM;
  } else if (::fchmod(fd, S_IRWXU) != 0) {
    err = errno;
  }
  ::close(fd);
  return err == 0 ? std::error_code{} : std::error_code{err, std::system_category()};
}

} // namespace tdw::os
