#include "instance/socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "instance/lock.h"
#include "instance/paths.h"
#include "socket_fd.h"

namespace tdw::instance {
namespace {

std::optional<ucred> peer(int fd) {
  ucred cred{};
  socklen_t size = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0) return std::nullopt;
  return cred;
}

bool peerIsSameUser(int fd) {
  const auto cred = peer(fd);
  return cred && cred->uid == ::getuid();
}

bool bindTo(int fd, const sockaddr_un& address) { return ::bind(fd, asSockaddr(address), sizeof address) == 0; }

std::unique_ptr<Listener> failed(const InstanceLock& held, int* error, int value) {
  held.announceNoSocket(value);
  if (error != nullptr) *error = value;
  return nullptr;
}

} // namespace

std::optional<sockaddr_un> socketAddress(const std::string& path) {
  sockaddr_un address{};
  if (path.empty() || path.size() >= sizeof address.sun_path) return std::nullopt;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  return address;
}

Reach reach(const std::string& path, std::optional<pid_t> holder) {
  const auto address = socketAddress(path);
  if (!address) return {};
  SocketFd socket(SOCK_NONBLOCK);
  if (socket.fd() < 0) return {};
  int connected;
  do {
    connected = ::connect(socket.fd(), asSockaddr(*address), sizeof *address);
  } while (connected != 0 && errno == EINTR);
  // A Unix socket does not connect in the background: a full queue is
  // refused at once with EAGAIN, and the caller tries again.
  if (connected != 0) return {errno == EAGAIN ? Reach::Outcome::Busy : Reach::Outcome::Nobody, -1};
  const auto listener = peer(socket.fd());
  if (!listener || listener->uid != ::getuid() || (holder && listener->pid != *holder)) return {};
  return {Reach::Outcome::Connected, socket.release()};
}

std::unique_ptr<Listener> Listener::open(const InstanceLock& held, int* error) {
  const auto path = socketPathFor(held.path());
  if (!path) return failed(held, error, 0);
  const auto address = socketAddress(*path);
  if (!address) return failed(held, error, ENAMETOOLONG);
  SocketFd socket(SOCK_NONBLOCK);
  if (socket.fd() < 0) return failed(held, error, errno);
  // The lock's holder alone makes this socket file: one already there is
  // left over from a run that ended without removing it.
  if (::unlink(path->c_str()) != 0 && errno != ENOENT) return failed(held, error, errno);
  if (!bindTo(socket.fd(), *address)) return failed(held, error, errno);
  struct stat made {};
  // The folder is the user's own already; the socket is too.
  if (::lstat(path->c_str(), &made) != 0 || ::chmod(path->c_str(), 0600) != 0 || ::listen(socket.fd(), 16) != 0) {
    const int why = errno;
    ::unlink(path->c_str());
    return failed(held, error, why);
  }
  std::unique_ptr<Listener> listener(new Listener(socket.release(), *path, made.st_dev, made.st_ino));
  // The socket works whether or not the lock file can say where it is.
  listener->word_error_ = held.announceListening(*path);
  return listener;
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

bool senderWaits(int connection) {
  pollfd state{connection, POLLRDHUP, 0};
  int polled;
  do {
    polled = ::poll(&state, 1, 0);
  } while (polled < 0 && errno == EINTR);
  if (polled < 0) return false;
  return (state.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) == 0;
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
