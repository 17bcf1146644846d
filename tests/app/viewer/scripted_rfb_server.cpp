#include "viewer/scripted_rfb_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstring>

namespace tdw::app::testing {
namespace {

bool readAll(int fd, void* data, std::size_t size) {
  auto* p = static_cast<std::uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = ::recv(fd, p, size, 0);
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool writeAll(int fd, const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool skip(int fd, std::size_t size) {
  std::array<std::uint8_t, 256> buffer{};
  while (size > 0) {
    const std::size_t part = std::min(size, buffer.size());
    if (!readAll(fd, buffer.data(), part)) return false;
    size -= part;
  }
  return true;
}

std::uint32_t be32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

} // namespace

ScriptedRfbServer::ScriptedRfbServer() {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::listen(listener_, 8);
  socklen_t len = sizeof addr;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  acceptor_ = std::thread([this] { acceptLoop(); });
}

ScriptedRfbServer::~ScriptedRfbServer() {
  stopping_ = true;
  acceptor_.join();
  {
    std::lock_guard lock(mutex_);
    for (Connection& c : connections_) {
      if (c.fd >= 0) ::shutdown(c.fd, SHUT_RDWR);
    }
  }
  for (std::thread& t : threads_) t.join();
  for (Connection& c : connections_) {
    if (c.fd >= 0) ::close(c.fd);
  }
  ::close(listener_);
}

void ScriptedRfbServer::acceptLoop() {
  while (!stopping_) {
    pollfd p{listener_, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    threads_.emplace_back([this, fd] { serve(fd); });
  }
}

void ScriptedRfbServer::serve(int fd) {
  std::uint8_t version[12];
  const std::uint8_t security_types[] = {1, 1};
  std::uint8_t chosen = 0;
  const std::uint8_t ok[4] = {0, 0, 0, 0};
  std::uint8_t shared = 0;
  if (!writeAll(fd, "RFB 003.008\n", 12) || !readAll(fd, version, 12) ||
      !writeAll(fd, security_types, sizeof security_types) || !readAll(fd, &chosen, 1) || !writeAll(fd, ok, 4) ||
      !readAll(fd, &shared, 1)) {
    ::close(fd);
    return;
  }
  // 64 × 48, 32 bits a pixel, depth 24, little endian, true colour, red at
  // bit 16, green at 8, blue at 0; the name "scripted".
  const std::uint8_t init[] = {0, 64, 0, 48, 32, 24, 0, 1, 0, 255, 0, 255, 0, 255, 16, 8, 0, 0, 0, 0,
                               0, 0, 0, 8, 's', 'c', 'r', 'i', 'p', 't', 'e', 'd'};
  if (!writeAll(fd, init, sizeof init)) {
    ::close(fd);
    return;
  }
  std::size_t index = 0;
  {
    std::lock_guard lock(mutex_);
    index = connections_.size();
    connections_.push_back({fd, {}});
  }
  for (;;) {
    std::uint8_t type = 0;
    if (!readAll(fd, &type, 1)) break;
    std::uint8_t head[7];
    bool alive = true;
    switch (type) {
    case 0: alive = skip(fd, 19); break; // SetPixelFormat
    case 2:                               // SetEncodings
      alive = readAll(fd, head, 3) && skip(fd, 4u * (std::uint32_t{head[1]} << 8 | head[2]));
      break;
    case 3: alive = skip(fd, 9); break; // FramebufferUpdateRequest
    case 4:                               // KeyEvent
      alive = readAll(fd, head, 7);
      if (alive && head[0] != 0) {
        std::lock_guard lock(mutex_);
        connections_[index].keys.push_back(be32(head + 3));
        ++key_count_;
      }
      break;
    case 5: alive = skip(fd, 5); break; // PointerEvent
    case 6:                               // ClientCutText
      alive = readAll(fd, head, 7) && skip(fd, be32(head + 3));
      break;
    case 150: alive = skip(fd, 9); break; // EnableContinuousUpdates
    case 251:                             // SetDesktopSize
      alive = readAll(fd, head, 7) && skip(fd, 16u * head[5]);
      break;
    default: alive = false; break;
    }
    if (!alive) break;
  }
}

std::size_t ScriptedRfbServer::connections() {
  std::lock_guard lock(mutex_);
  return connections_.size();
}

void ScriptedRfbServer::close(std::size_t index) {
  std::lock_guard lock(mutex_);
  ::shutdown(connections_.at(index).fd, SHUT_RDWR);
}

std::vector<std::uint32_t> ScriptedRfbServer::keysPressed(std::size_t index) {
  std::lock_guard lock(mutex_);
  return connections_.at(index).keys;
}

} // namespace tdw::app::testing
