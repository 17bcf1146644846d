/*
 * Implements the scripted RFB test server. The constructor binds a loopback listener on a port the
 * kernel picks and starts a thread. That thread accepts one client, wraps the socket in an RfbPeer
 * and runs the script on it. RfbPeer's helpers poll before every send or recv, so a silent client
 * becomes a timeout exception rather than a hang. Any exception from the script is kept as text in
 * error_, and finish() returns it after joining the thread. When finish() was never called, the
 * destructor shuts the listener down before joining.
 */
#include "support/vnc_script_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace tdw::test {
namespace {

// Ten seconds. Every wait_fd call uses it unless given another value, so a stalled peer ends the
// script with an exception.
constexpr int kTimeoutMs = 10000;

// A poll result of zero means the timeout passed, and a negative one means poll failed; both
// throw. revents is not inspected, so a socket error shows up in the following send or recv
// instead.
void wait_fd(int fd, short events, int timeout_ms = kTimeoutMs) {
  pollfd p{fd, events, 0};
  int r = ::poll(&p, 1, timeout_ms);
  if (r == 0) throw std::runtime_error("scripted server: timed out");
  if (r < 0) throw std::runtime_error(std::string("scripted server: poll: ") + std::strerror(errno));
}

} // namespace

void RfbPeer::send(std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    wait_fd(fd_, POLLOUT);
    // MSG_NOSIGNAL keeps a peer that closed early from raising SIGPIPE; the failed write throws
    // instead. A partial write advances done and loops for the rest.
    ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      throw std::runtime_error(std::string("scripted server: send: ") + std::strerror(errno));
    }
    done += static_cast<std::size_t>(n);
  }
}

// Big-endian, as RFB carries integers: 0x1234 goes out as 0x12 then 0x34.
void RfbPeer::send_u16(std::uint16_t v) { send(std::vector<std::uint8_t>{std::uint8_t(v >> 8), std::uint8_t(v)}); }

void RfbPeer::send_u32(std::uint32_t v) {
  send(std::vector<std::uint8_t>{std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)});
}

void RfbPeer::send_string(std::string_view text) {
  send_u32(static_cast<std::uint32_t>(text.size()));
  send(text);
}

std::vector<std::uint8_t> RfbPeer::read(std::size_t n) {
  std::vector<std::uint8_t> out(n);
  std::size_t done = 0;
  while (done < n) {
    wait_fd(fd_, POLLIN);
    ssize_t got = ::recv(fd_, out.data() + done, n - done, 0);
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      throw std::runtime_error(std::string("scripted server: recv: ") + std::strerror(errno));
    }
    // recv returning zero is end of stream. Carrying on would leave part of out unfilled, so it
    // throws.
    if (got == 0) throw std::runtime_error("scripted server: client closed the connection");
    done += static_cast<std::size_t>(got);
  }
  return out;
}

std::uint16_t RfbPeer::read_u16() {
  auto b = read(2);
  return static_cast<std::uint16_t>(b[0] << 8 | b[1]);
}

std::uint32_t RfbPeer::read_u32() {
  auto b = read(4);
  return std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3];
}

// Reads the type byte, then as many bytes as that type's layout needs, so the result is one whole
// message with its type byte first.
std::vector<std::uint8_t> RfbPeer::read_client_message() {
  std::vector<std::uint8_t> msg = read(1);
  auto append = [&](std::size_t n) {
    auto more = read(n);
    msg.insert(msg.end(), more.begin(), more.end());
  };
  switch (msg[0]) {
    case 0: append(19); break;
    case 2: {
      append(3);
      // After the 3 header bytes, msg[2..3] hold the big-endian count of 4-byte entries, so a
      // count of 5 appends 20 more bytes.
      append(4u * (std::size_t(msg[2]) << 8 | msg[3]));
      break;
    }
    case 3: append(9); break;
    case 4: append(7); break;
    case 5: append(5); break;
    case 6: {
      append(7);
      // Bytes 4..7 hold a big-endian payload length once the 7 header bytes are in, so a length of
      // 3 appends 3 bytes.
      append(std::size_t(msg[4]) << 24 | std::size_t(msg[5]) << 16 | std::size_t(msg[6]) << 8 | msg[7]);
      break;
    }
    case 251: append(23); break;
    // A type with no known length cannot be framed, so the stream cannot be followed past it.
    default: throw std::runtime_error("scripted server: unknown client message " + std::to_string(msg[0]));
  }
  return msg;
}

// Discards incoming data until recv reports end of stream or a hard error, and counts both as
// closed. A poll timeout or poll error returns false. Each poll restarts the timeout, so steady
// data delays the answer.
bool RfbPeer::wait_closed(int timeout_ms) {
  std::uint8_t scratch[4096];
  for (;;) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, timeout_ms) <= 0) return false;
    ssize_t n = ::recv(fd_, scratch, sizeof scratch, 0);
    if (n == 0) return true;
    if (n < 0 && errno != EINTR && errno != EAGAIN) return true;
  }
}

// The steps follow the 3.8 handshake order: version exchange, a one-entry security list offering
// type 1, the client's choice, a zero result, the client's shared flag, then ServerInit.
bool RfbPeer::accept_none_38(std::uint16_t width, std::uint16_t height, std::string_view name) {
  send("RFB 003.008\n");
  if (read(12) != std::vector<std::uint8_t>{'R', 'F', 'B', ' ', '0', '0', '3', '.', '0', '0', '8', '\n'})
    throw std::runtime_error("scripted server: unexpected client version");
  send(std::vector<std::uint8_t>{1, 1});
  if (read_u8() != 1) throw std::runtime_error("scripted server: client did not choose None");
  send_u32(0);
  const bool shared = read_u8() == 1;
  send_u16(width);
  send_u16(height);
  // The 16-byte pixel-format block of ServerInit, sent between the size and the name.
  send(std::vector<std::uint8_t>{32, 24, 0, 1, 0, 255, 0, 255, 0, 255, 16, 8, 0, 0, 0, 0});
  send_string(name);
  return shared;
}

void RfbPeer::read_setup() {
  // The messages must arrive in exactly this order. A different type at any step throws, even if
  // it is a valid message.
  for (std::uint8_t expected : {0, 2, 3}) {
    auto msg = read_client_message();
    if (msg[0] != expected) throw std::runtime_error("scripted server: unexpected setup message");
  }
}

void RfbPeer::close() {
  // Setting -1 makes a second call do nothing. It also tells the server thread, which reads fd()
  // after the script, not to close the descriptor again.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

RfbScriptServer::RfbScriptServer(Script script) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose a free port; getsockname reads it back into port_ for the client
  // to connect to.
  addr.sin_port = 0;
  if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listen_fd_, 4) != 0)
    throw std::runtime_error("scripted server: cannot listen");
  socklen_t len = sizeof addr;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this, script = std::move(script)] {
    int fd = -1;
    try {
      wait_fd(listen_fd_, POLLIN);
      fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) throw std::runtime_error("scripted server: accept failed");
      int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      RfbPeer peer(fd);
      script(peer);
      // The descriptor is read again here: if the script closed the peer, fd() is -1 and the close
      // below is skipped.
      fd = peer.fd();
    } catch (const std::exception& e) {
      // Only the text is kept. finish() reads error_ only after join, so the write happens before
      // the read.
      error_ = e.what();
    }
    if (fd >= 0) ::close(fd);
  });
}

std::string RfbScriptServer::finish() {
  // joined_ stops a second finish(), or the destructor, from joining the same thread twice.
  if (!joined_) {
    thread_.join();
    joined_ = true;
  }
  return error_;
}

RfbScriptServer::~RfbScriptServer() {
  if (!joined_) {
    ::shutdown(listen_fd_, SHUT_RDWR);
    thread_.join();
  }
  ::close(listen_fd_);
}

} // namespace tdw::test
