/*
 * Implements the server declared in the header: the constructor binds a loopback listener on a
 * port the system picks and starts an accept thread, and each accepted socket gets its own thread
 * that greets it, registers it in connections_ under the mutex, then reads client messages until
 * the stream ends, recording key-down keysyms. The destructor stops the accept thread first, shuts
 * down every registered socket so blocked reads return, joins the serving threads and only then
 * closes the descriptors. Indices given to close and keysPressed are positions in connections_, in
 * the order handshakes finished.
 */
#include "viewer/scripted_rfb_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "viewer/rfb_server_io.h"

namespace tdw::app::testing {

ScriptedRfbServer::ScriptedRfbServer() {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::listen(listener_, 8);
  // addr was value-initialised, so its port was 0 and the system chose a free one; getsockname
  // reads that port back.
  socklen_t len = sizeof addr;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  // The accept thread starts last, after listener_ and port_ are set.
  acceptor_ = std::thread([this] { acceptLoop(); });
}

ScriptedRfbServer::~ScriptedRfbServer() {
  stopping_ = true;
  // acceptLoop checks stopping_ at least every 50 ms, so the join returns quickly; threads_ is
  // only grown on that thread, so after the join it can be walked without the lock.
  acceptor_.join();
  {
    std::lock_guard lock(mutex_);
    for (Connection& c : connections_) {
      // shutdown rather than close: a serving thread blocked in poll or recv sees the end of the
      // stream and returns, while the descriptor stays valid until its thread is joined.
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
    // The 50 ms poll limit bounds how long the destructor waits for this loop to notice stopping_.
    if (::poll(&p, 1, 50) <= 0) continue;
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    threads_.emplace_back([this, fd] { serve(fd); });
  }
}

void ScriptedRfbServer::serve(int fd) {
  // A failed greeting closes the socket without registering it, so connections() counts only
  // finished handshakes.
  if (!rfb::greet(fd, 64, 48, "scripted")) {
    ::close(fd);
    return;
  }
  std::size_t index = 0;
  {
    std::lock_guard lock(mutex_);
    // The index is the entry's position; entries are never removed, so it stays valid for this
    // thread's later pushes.
    index = connections_.size();
    connections_.push_back({fd, {}});
  }
  // Ends at the end of the stream, after 20 seconds without data, or on an unknown message type;
  // the descriptor stays listed and the destructor closes it.
  while (const auto message = rfb::readClientMessage(fd)) {
    // Only presses are kept: a typed 'a' arrives as down 0x61 and up 0x61 and is recorded once.
    if (message->type == 4 && message->key_down) {
      std::lock_guard lock(mutex_);
      connections_[index].keys.push_back(message->keysym);
      ++key_count_;
    }
  }
}

std::size_t ScriptedRfbServer::connections() {
  std::lock_guard lock(mutex_);
  return connections_.size();
}

void ScriptedRfbServer::close(std::size_t index) {
  // at() throws for an index with no finished handshake yet; shutdown lets the serving thread end
  // while the descriptor stays owned here.
  std::lock_guard lock(mutex_);
  ::shutdown(connections_.at(index).fd, SHUT_RDWR);
}

std::vector<std::uint32_t> ScriptedRfbServer::keysPressed(std::size_t index) {
  std::lock_guard lock(mutex_);
  // Returns a copy made under the lock, so the caller can read it while the serving thread keeps
  // appending.
  return connections_.at(index).keys;
}

} // namespace tdw::app::testing
