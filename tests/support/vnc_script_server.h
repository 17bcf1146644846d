#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tdw::test {

// One accepted connection of the scripted RFB server, with blocking helpers.
// Every helper throws std::runtime_error on failure or after 10 s of silence,
// which ends the script.
class RfbPeer {
public:
  explicit RfbPeer(int fd) : fd_(fd) {}

  void send(std::span<const std::uint8_t> bytes);
  void send(std::string_view text) { send({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}); }
  void send_u8(std::uint8_t v) { send(std::vector<std::uint8_t>{v}); }
  void send_u16(std::uint16_t v);
  void send_u32(std::uint32_t v);
  // A u32 length and the bytes.
  void send_string(std::string_view text);

  std::vector<std::uint8_t> read(std::size_t n);
  std::uint8_t read_u8() { return read(1)[0]; }
  std::uint16_t read_u16();
  std::uint32_t read_u32();
  // One complete client message of the types the session sends.
  std::vector<std::uint8_t> read_client_message();
  // True when the client closed the connection (reads until end or timeout).
  bool wait_closed(int timeout_ms = 10000);

  // The standard server side of a handshake: version 3.8, security None,
  // ServerInit with the size and name. Returns the client's shared flag.
  bool accept_none_38(std::uint16_t width, std::uint16_t height, std::string_view name);
  // Reads SetPixelFormat, SetEncodings and the first update request.
  void read_setup();

  void close();
  int fd() const { return fd_; }

private:
  int fd_;
};

// A loopback TCP server that accepts one connection and runs a script on it
// in its own thread. The script's failure is kept and shown by error().
class RfbScriptServer {
public:
  using Script = std::function<void(RfbPeer&)>;

  explicit RfbScriptServer(Script script);
  ~RfbScriptServer();

  std::uint16_t port() const { return port_; }
  // Waits for the script to finish; returns its failure text, empty if none.
  std::string finish();

private:
  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
  std::string error_;
  bool joined_ = false;
};

} // namespace tdw::test
