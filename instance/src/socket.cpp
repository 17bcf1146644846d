#include "instance/socket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "instance/lock.h"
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

std::unique_ptr<Listener> failed(int* error, int value) {
  if (error != nullptr) *error = value;
  return nullptr;
}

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

Reach reach(const std::string& path) {
  const auto address = socketAddress(path);
  if (!address) return {};
  SocketFd socket(SOCK_NONBLOCK);
  if (socket.fd() < 0) return {};
  int connected;
  do {
    connected = ::connect(socket.fd(), asSockaddr(*address), sizeof *address);
  } while (connected != 0 && errno == EINTR);
  if (connected == 0) return {Reach::Outcome::Connected, socket.release()};
  // A Unix socket does not connect in the background: a full queue is
  // refused at once with EAGAIN, and the caller tries again.
  if (errno == EAGAIN) return {Reach::Outcome::Busy, -1};
  return {};
}

bool someoneListens(const std::string& path) {
  const Reach reached = reach(path);
  if (reached.socket >= 0) ::close(reached.socket);
  return reached.outcome != Reach::Outcome::Nobody;
}

std::unique_ptr<Listener> Listener::open(const InstanceLock& /*held*/, int* error) {
  const auto path = socketPath();
  if (!path) return failed(error, 0);
  const auto address = socketAddress(*path);
  if (!address) return failed(error, ENAMETOOLONG);
  SocketFd socket(SOCK_NONBLOCK);
  if (socket.fd() < 0) return failed(error, errno);
  // The lock's holder alone makes the socket file: one already there is
  // left over from a run that ended without removing it.
  if (::unlink(path->c_str()) != 0 && errno != ENOENT) return failed(error, errno);
  if (!bindTo(socket.fd(), *address)) return failed(error, errno);
  struct stat made {};
  // The folder is the user's own already; the socket is too.
  if (::lstat(path->c_str(), &made) != 0 || ::chmod(path->c_str(), 0600) != 0 || ::listen(socket.fd(), 16) != 0) {
    const int why = errno;
    ::unlink(path->c_str());
    return failed(error, why);
  }
  return std::unique_ptr<Listener>(new Listener(socket.release(), *path, made.st_dev, made.st_ino));
}

Listener::~Listener() {
  ::close(fd_);
  struct stat now {};
  if (::lstat(path_.c_str(), &now) == 0 && now.st_dev == device_ && now.st_ino == inode_) ::unlink(path_.c_str());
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

void sendAnswer(int connection, const Answer& answer) {
  const std::string line = answerLine(answer);
  // Some bytes into an empty socket buffer: they go at once or not at all.
  ssize_t sent;
  do {
    sent = ::send(connection, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  } while (sent < 0 && errno == EINTR);
}

} // namespace tdw::instance
