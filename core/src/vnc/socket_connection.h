#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cstdint>
#include <memory>
#include <string>

#include "vnc/byte_sink.h"
#include "vnc/reader.h"
#include "vnc/strand.h"

namespace tdw::vnc {

// The TCP connection to the VNC server, on the session's strand. The session
// task reads through it (as the Reader's source) and the writer coroutine
// writes through it; abort() ends every pending and later operation, which
// is how time limits, a stop and a failed writer end the others.
class SocketConnection : public ByteSink {
public:
  explicit SocketConnection(const Strand& strand);

  // "host:port", with the host in brackets when it contains a colon.
  static std::string address_text(const std::string& host, std::uint16_t port);

  // Resolves the host and connects. Throws VncError (Io).
  boost::asio::awaitable<void> connect(std::string host, std::uint16_t port);
  // Sends small messages at once, and lets reads and writes take what is
  // ready without waiting. Throws VncError (Io).
  void set_options();

  boost::asio::awaitable<std::size_t> read_some(std::span<std::uint8_t> buffer);
  // How many bytes the next read_some waits for at least, when it must wait
  // (see ByteSource::expect).
  void expect(std::size_t bytes) noexcept { expected_ = bytes; }
  boost::asio::awaitable<void> write_all(std::span<const std::uint8_t> bytes) override;
  // Shuts down the sending direction; failures are ignored.
  void shutdown_send();

  void abort();
  bool aborted() const { return aborted_; }

private:
  struct Resolution;

  Strand strand_;
  boost::asio::ip::tcp::socket socket_;
  boost::asio::steady_timer resolve_wake_;
  bool aborted_ = false;
  std::size_t expected_ = 1;
  int low_water_ = 1;  // the socket's SO_RCVLOWAT
};

// The read half as a Reader's byte source.
class ConnectionSource : public ByteSource {
public:
  explicit ConnectionSource(std::shared_ptr<SocketConnection> connection) : connection_(std::move(connection)) {}
  boost::asio::awaitable<std::size_t> read_some(std::span<std::uint8_t> buffer) override {
    return connection_->read_some(buffer);
  }
  void expect(std::size_t bytes) noexcept override { connection_->expect(bytes); }

private:
  std::shared_ptr<SocketConnection> connection_;
};

} // namespace tdw::vnc
