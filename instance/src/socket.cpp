#include "instance/socket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "socket_fd.h"

namespace tdw::instance {
namespace {

// A folder only this user can use: owned by us, a real directory, mode 0700.
bool isPrivateFolder(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

std::filesystem::path temporaryFolder() {
  const char* tmpdir = std::getenv("TMPDIR");
  if (tmpdir == nullptr || tmpdir[0] == '\0') return "/tmp";
  return std::filesystem::path(tmpdir).lexically_normal();
}

bool peerIsSameUser(int fd) {
  struct ucred cred {};
  socklen_t size = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0) return false;
  return cred.uid == ::getuid();
}

bool bindTo(int fd, const sockaddr_un& address) { return ::bind(fd, asSockaddr(address), sizeof address) == 0; }

} // namespace

std::optional<std::string> socketPath() {
  std::string folder;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] != '\0' && isPrivateFolder(runtime)) {
    folder = runtime;
  } else {
    folder = (temporaryFolder() / ("tidewell-" + std::to_string(::getuid()))).string();
    ::mkdir(folder.c_str(), 0700);
    if (!isPrivateFolder(folder)) return std::nullopt;
  }
  return (std::filesystem::path(folder) / "app.tidewell.Tidewell.sock").string();
}

std::optional<sockaddr_un> socketAddress(const std::string& path) {
  sockaddr_un address{};
  if (path.empty() || path.size() >= sizeof address.sun_path) return std::nullopt;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  return address;
}

bool someoneListens(const std::string& path) {
  const auto address = socketAddress(path);
  if (!address) return false;
  const SocketFd socket(SOCK_NONBLOCK);
  return socket.connect(*address) || errno == EAGAIN;
}

std::unique_ptr<Listener> Listener::open() {
  const auto path = socketPath();
  if (!path) return nullptr;
  const auto address = socketAddress(*path);
  if (!address) return nullptr;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return nullptr;
  bool bound = bindTo(fd, *address);
  if (!bound && errno == EADDRINUSE && !someoneListens(*path)) {
    // A socket file without a listener is left over from a crashed run.
    ::unlink(path->c_str());
    bound = bindTo(fd, *address);
  }
  if (!bound) {
    ::close(fd);
    return nullptr;
  }
  // The folder is the user's own already; the socket is too.
  if (::chmod(path->c_str(), 0600) != 0 || ::listen(fd, 16) != 0) {
    ::close(fd);
    ::unlink(path->c_str());
    return nullptr;
  }
  return std::unique_ptr<Listener>(new Listener(fd, *path));
}

Listener::~Listener() {
  ::close(fd_);
  ::unlink(path_.c_str());
}

int Listener::accept() const {
  for (;;) {
    const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return -1; // none left (or none to take now)
    }
    if (peerIsSameUser(fd)) return fd;
    ::close(fd);
  }
}

void sendAnswer(int connection, Answer answer) {
  const std::string_view line = answerLine(answer);
  // A few bytes into an empty socket buffer: they go at once or not at all.
  ssize_t sent;
  do {
    sent = ::send(connection, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  } while (sent < 0 && errno == EINTR);
}

} // namespace tdw::instance
