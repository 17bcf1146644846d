#pragma once

// A Unix stream socket of this process, closed with the object unless it is
// handed on.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <utility>

namespace tdw::instance {

inline const sockaddr* asSockaddr(const sockaddr_un& address) { return reinterpret_cast<const sockaddr*>(&address); }

class SocketFd {
 public:
  explicit SocketFd(int flags) : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | flags, 0)) {}
  ~SocketFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  SocketFd(const SocketFd&) = delete;
  SocketFd& operator=(const SocketFd&) = delete;

  int fd() const { return fd_; }
  // Hands the socket on; the object no longer closes it.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

} // namespace tdw::instance
