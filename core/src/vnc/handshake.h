#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vnc/random_bytes.h"

namespace tdw::vnc {

class Reader;
class ByteSink;

// RFB security types the client knows.
namespace security {
inline constexpr std::uint8_t None = 1;
inline constexpr std::uint8_t VncAuth = 2;
inline constexpr std::uint8_t AppleRemoteDesktop = 30;
} // namespace security

struct ServerInit {
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::string name;
};

struct HandshakeResult {
  ServerInit server_init;
  std::string security_label;  // "keine", "VNC-Passwort", "Apple Remote Desktop"
};

struct HandshakeInput {
  std::optional<std::string> username;
  std::optional<std::string> password;
  bool shared = true;
  RandomSource random = random_bytes;
};

// Version, security choice, authentication, ClientInit and ServerInit.
// Throws VncError.
boost::asio::awaitable<HandshakeResult> handshake(Reader& reader, ByteSink& sink, const HandshakeInput& input);

// The client's minor version (3, 7 or 8) for the server's 12-byte version
// line; throws VncError (Protocol) when the line is not an RFB one.
int choose_minor_version(std::span<const std::uint8_t> version_line);

// The security type to use among those offered, or VncError
// (NeedCredentials or Other).
std::uint8_t choose_security(std::span<const std::uint8_t> offered, bool has_username, bool has_password);

} // namespace tdw::vnc
