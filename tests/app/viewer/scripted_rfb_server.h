#pragma once

// A tiny RFB 3.8 server on 127.0.0.1 for tests: it greets every client
// without authentication with a 64 × 48 screen, sends nothing further, and
// records the key events each connection receives. A test can close a
// connection when it chooses.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace tdw::app::testing {

class ScriptedRfbServer {
 public:
  ScriptedRfbServer();
  ~ScriptedRfbServer();

  std::uint16_t port() const { return port_; }
  // Connections that finished the handshake so far.
  std::size_t connections();
  // Closes the connection with that index (0 = the first).
  void close(std::size_t index);
  // The keysyms pressed on that connection so far.
  std::vector<std::uint32_t> keysPressed(std::size_t index);
  // How many key presses all connections received so far.
  std::size_t keyCount() const { return key_count_.load(); }

 private:
  struct Connection {
    int fd = -1;
    std::vector<std::uint32_t> keys;
  };
  void acceptLoop();
  void serve(int fd);

  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<std::size_t> key_count_{0};
  std::mutex mutex_;
  std::vector<Connection> connections_;
  std::vector<std::thread> threads_;
  std::thread acceptor_;
};

} // namespace tdw::app::testing
