/*
 * Opens a Unix stream connection to the broker, writes the whole request in one call, optionally
 * shuts the sending side so the broker sees end of input, then reads until the broker closes. A
 * poll timeout before that close counts as no answer.
 */
#include "support/broker_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace tdw::test {

std::optional<std::string> ask_broker(const std::filesystem::path& socket, std::string_view request, bool half_close,
                                      int wait_ms) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // strncpy leaves the last byte of sun_path zero, so a longer path is cut short rather than left
  // unterminated.
  std::strncpy(addr.sun_path, socket.c_str(), sizeof addr.sun_path - 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return std::nullopt;
  }
  if (!request.empty() && ::write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size())) {
    ::close(fd);
    return std::nullopt;
  }
  if (half_close) ::shutdown(fd, SHUT_WR);

  std::string answer;
  bool closed = false;
  while (!closed) {
    pollfd pfd{fd, POLLIN, 0};
    if (::poll(&pfd, 1, wait_ms) <= 0) break;
    char buf[512];
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) {
      closed = true;
    } else {
      answer.append(buf, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  if (!closed) return std::nullopt;
  return answer;
}

} // namespace tdw::test
