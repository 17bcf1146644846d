#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <span>

namespace tdw::vnc {

// The sending direction of a connection. write_all returns once every byte is
// accepted; it throws VncError (Io) on a failed write or one that accepts no bytes.
class ByteSink {
public:
  virtual ~ByteSink() = default;
  virtual boost::asio::awaitable<void> write_all(std::span<const std::uint8_t> bytes) = 0;
};

} // namespace tdw::vnc
