#pragma once

// The server side of RFB for small test and benchmark servers on blocking
// sockets: whole reads and writes, the greeting of a client without
// authentication, and one client message at a time.

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tdw::app::testing::rfb {

// Reads exactly `size` bytes; false on the end of the stream or when nothing
// came for 20 seconds.
inline bool readAll(int fd, void* data, std::size_t size) {
  auto* p = static_cast<std::uint8_t*>(data);
  while (size > 0) {
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, 20000) <= 0) return false;
    const ssize_t n = ::recv(fd, p, size, 0);
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

inline bool writeAll(int fd, const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

inline bool skip(int fd, std::size_t size) {
  std::array<std::uint8_t, 4096> sink{};
  while (size > 0) {
    const std::size_t part = std::min(size, sink.size());
    if (!readAll(fd, sink.data(), part)) return false;
    size -= part;
  }
  return true;
}

// Version 3.8, security None, then the ServerInit of a screen of that size
// in 32-bit true colour, little endian, red at bit 16, green at 8, blue at 0.
inline bool greet(int fd, std::uint16_t width, std::uint16_t height, std::string_view name) {
  std::uint8_t version[12];
  const std::uint8_t types[] = {1, 1};
  std::uint8_t chosen = 0;
  std::uint8_t shared = 0;
  const std::uint8_t ok[4] = {0, 0, 0, 0};
  std::vector<std::uint8_t> init = {std::uint8_t(width >> 8), std::uint8_t(width), std::uint8_t(height >> 8),
                                    std::uint8_t(height), 32, 24, 0, 1, 0, 255, 0, 255, 0, 255, 16, 8, 0, 0, 0, 0,
                                    0, 0, 0, std::uint8_t(name.size())};
  init.insert(init.end(), name.begin(), name.end());
  return writeAll(fd, "RFB 003.008\n", 12) && readAll(fd, version, 12) && writeAll(fd, types, sizeof types) &&
         readAll(fd, &chosen, 1) && writeAll(fd, ok, sizeof ok) && readAll(fd, &shared, 1) &&
         writeAll(fd, init.data(), init.size());
}

struct ClientMessage {
  std::uint8_t type = 0; // 3: FramebufferUpdateRequest, 4: KeyEvent, …
  bool key_down = false;
  std::uint32_t keysym = 0;
};

// Reads one client message; none at the end of the stream or for a type
// this reader does not know.
inline std::optional<ClientMessage> readClientMessage(int fd) {
  ClientMessage message;
  if (!readAll(fd, &message.type, 1)) return std::nullopt;
  std::uint8_t head[8] = {};
  bool alive = false;
  switch (message.type) {
  case 0: alive = skip(fd, 19); break; // SetPixelFormat
  case 2:                               // SetEncodings
    alive = readAll(fd, head, 3) && skip(fd, 4u * (std::uint32_t{head[1]} << 8 | head[2]));
    break;
  case 3: alive = skip(fd, 9); break; // FramebufferUpdateRequest
  case 4:                               // KeyEvent
    alive = readAll(fd, head, 7);
    message.key_down = head[0] != 0;
    message.keysym = std::uint32_t{head[3]} << 24 | std::uint32_t{head[4]} << 16 | std::uint32_t{head[5]} << 8 | head[6];
    break;
  case 5: alive = skip(fd, 5); break; // PointerEvent
  case 6:                               // ClientCutText
    alive = readAll(fd, head, 7) &&
            skip(fd, std::uint32_t{head[3]} << 24 | std::uint32_t{head[4]} << 16 | std::uint32_t{head[5]} << 8 | head[6]);
    break;
  case 150: alive = skip(fd, 9); break; // EnableContinuousUpdates
  case 248: alive = readAll(fd, head, 8) && skip(fd, head[7]); break; // ClientFence
  case 251: alive = readAll(fd, head, 7) && skip(fd, 16u * head[5]); break; // SetDesktopSize
  default: break;
  }
  if (!alive) return std::nullopt;
  return message;
}

} // namespace tdw::app::testing::rfb
