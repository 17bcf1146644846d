/*
 * Runs the client side of the RFB opening exchange over a Reader and a ByteSink, strictly in
 * stream order. The steps are: version lines, offered security types, choice, authentication,
 * security result, ClientInit, then ServerInit. choose_minor_version and choose_security turn what
 * the server sent into the client's replies. The helpers above them classify a refusal as blocked
 * or as a protocol error, and perform the Apple Remote Desktop key exchange. Reason and name
 * strings are read with byte limits.
 */
#include "vnc/handshake.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "vnc/auth_crypto.h"
#include "vnc/byte_sink.h"
#include "vnc/error.h"
#include "vnc/reader.h"

namespace tdw::vnc {
namespace {

using boost::asio::awaitable;

// These are the upper limits given to reader.string for failure reasons and for the desktop name.
constexpr std::uint32_t kReasonLimit = 4096;
constexpr std::uint32_t kNameLimit = 65536;
// This is the largest accepted length of the ARD prime and server key, in bytes.
constexpr std::size_t kArdMaxKeyLength = 1024;

// An empty username or password counts as absent.
bool present(const std::optional<std::string>& s) { return s && !s->empty(); }

// A three-byte version field: three ASCII digits, or '+' and two digits.
std::optional<int> version_field(std::span<const std::uint8_t> f) {
  auto digit = [](std::uint8_t c) { return c >= '0' && c <= '9'; };
  // Three digits such as "008" give 8, and a '+' followed by two digits such as "+12" gives 12.
  if (digit(f[0]) && digit(f[1]) && digit(f[2])) return (f[0] - '0') * 100 + (f[1] - '0') * 10 + (f[2] - '0');
  if (f[0] == '+' && digit(f[1]) && digit(f[2])) return (f[1] - '0') * 10 + (f[2] - '0');
  return std::nullopt;
}

std::string security_name(std::uint8_t code) {
  switch (code) {
    case 16: return "Tight";
    case 18: return "TLS";
    case 19: return "VeNCrypt";
    case 113: return "MS-Logon";
    default: return std::to_string(code);
  }
}

std::string value_or_empty(const std::optional<std::string>& s) { return s ? *s : std::string(); }

// A server that turns the client away for a while after too many connections
// without a login says so instead of offering security types: TigerVNC's
// "Too many security failures", "Too many authentication failures" elsewhere.
bool turned_away(std::string_view reason) {
  // Each text is compared as a prefix, lowering only the reason's ASCII capitals. "Too Many
  // Security Failures, try later" therefore matches.
  constexpr std::string_view kTexts[] = {"too many security failures", "too many authentication failures"};
  for (std::string_view text : kTexts) {
    if (reason.size() < text.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < text.size() && same; ++i) {
      const char c = reason[i];
      same = (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) == text[i];
    }
    if (same) return true;
  }
  return false;
}

awaitable<void> ard_auth(Reader& reader, ByteSink& sink, const HandshakeInput& input) {
  ArdServerParams params;
  auto generator = co_await reader.bytes(2);
  // The generator is a big-endian 16-bit value.
  params.generator = static_cast<std::uint16_t>((generator[0] << 8) | generator[1]);
  const std::size_t len = co_await reader.u16();
  // The length, from 1 to kArdMaxKeyLength, applies to both the prime and the server key read
  // next.
  if (len == 0 || len > kArdMaxKeyLength) throw VncError::protocol("ungültige ARD-Schlüssellänge");
  params.prime = co_await reader.bytes(len);
  params.server_key = co_await reader.bytes(len);
  ArdReply reply = ard_reply(params, value_or_empty(input.username), value_or_empty(input.password), input.random);
  // The credentials and the public key go out together in one write.
  std::vector<std::uint8_t> out(reply.credentials.begin(), reply.credentials.end());
  out.insert(out.end(), reply.public_key.begin(), reply.public_key.end());
  co_await sink.write_all(out);
}

} // namespace

int choose_minor_version(std::span<const std::uint8_t> line) {
  static constexpr std::array<std::uint8_t, 4> kMagic{'R', 'F', 'B', ' '};
  // The line must be at least 12 bytes and start with "RFB ".
  if (line.size() < 12 || !std::equal(kMagic.begin(), kMagic.end(), line.begin()))
    throw VncError::protocol("kein VNC-Server (falscher Port?)");
  std::optional<int> major = version_field(line.subspan(4, 3));
  std::optional<int> minor = version_field(line.subspan(8, 3));
  // A major version of 4 or more gives 8. Otherwise the minor decides: "RFB 003.008" gives 8, "RFB
  // 003.007" gives 7, and "RFB 003.005" or an unreadable minor gives 3.
  if (major && *major >= 4) return 8;
  if (!minor) return 3;
  if (*minor >= 8) return 8;
  if (*minor == 7) return 7;
  return 3;
}

std::uint8_t choose_security(std::span<const std::uint8_t> offered, bool has_username, bool has_password) {
  auto offers = [&](std::uint8_t t) { return std::find(offered.begin(), offered.end(), t) != offered.end(); };
  // The preferences are ARD when both a username and a password are present, then VncAuth with a
  // password, then None. Otherwise, a missing-credentials error is thrown, with false for VncAuth
  // and true for ARD.
  if (offers(security::AppleRemoteDesktop) && has_username && has_password) return security::AppleRemoteDesktop;
  if (offers(security::VncAuth) && has_password) return security::VncAuth;
  if (offers(security::None)) return security::None;
  if (offers(security::VncAuth)) throw VncError::need_credentials(false);
  if (offers(security::AppleRemoteDesktop)) throw VncError::need_credentials(true);
  // When no known type is offered, all offered codes are named in the message.
  std::string names;
  for (std::uint8_t t : offered) {
    if (!names.empty()) names += ", ";
    names += security_name(t);
  }
  throw VncError::other("Der Server verlangt ein nicht unterstütztes Anmeldeverfahren (" + names +
                        "). Tipp: macOS-Bildschirmfreigabe als VNC-App wählen.");
}

awaitable<HandshakeResult> handshake(Reader& reader, ByteSink& sink, const HandshakeInput& input) {
  // 1. ProtocolVersion
  std::vector<std::uint8_t> line = co_await reader.bytes(12);
  const int minor = choose_minor_version(line);
  // This yields a 12-byte reply such as "RFB 003.008\n".
  const std::string reply = "RFB 003.00" + std::to_string(minor) + "\n";
  co_await sink.write_all(std::span(reinterpret_cast<const std::uint8_t*>(reply.data()), reply.size()));

  // 2. Security types offered
  std::vector<std::uint8_t> offered;
  if (minor == 3) {
    // In version 3.3 the server picks the type itself, as a u32; 0 means refusal followed by a
    // reason.
    std::uint32_t type = co_await reader.u32();
    if (type != 0) offered.push_back(static_cast<std::uint8_t>(type & 0xFF));
  } else {
    std::uint8_t count = co_await reader.u8();
    if (count != 0) offered = co_await reader.bytes(count);
  }
  // An empty list means the server refused and sends a reason string next.
  if (offered.empty()) {
    std::string reason = co_await reader.string(kReasonLimit);
    if (turned_away(reason)) throw VncError::blocked(std::move(reason));
    throw VncError::protocol(std::move(reason));
  }

  // 3, 4. Choice
  const std::uint8_t chosen = choose_security(offered, present(input.username), present(input.password));
  // In version 3.3 the server already chose, so no choice is written back.
  if (minor != 3) {
    const std::array<std::uint8_t, 1> type{chosen};
    co_await sink.write_all(type);
  }

  // 5. Authentication
  HandshakeResult result;
  switch (chosen) {
    case security::None:
      result.security_label = "keine";
      break;
    case security::VncAuth: {
      std::vector<std::uint8_t> challenge = co_await reader.bytes(16);
      // The server's 16-byte challenge is answered with a 16-byte response derived from the
      // password.
      auto response = vnc_auth_response(value_or_empty(input.password), std::span<const std::uint8_t, 16>(challenge.data(), 16));
      co_await sink.write_all(response);
      result.security_label = "VNC-Passwort";
      break;
    }
    default:
      co_await ard_auth(reader, sink, input);
      result.security_label = "Apple Remote Desktop";
      break;
  }

  // 6. SecurityResult
  if (chosen != security::None || minor == 8) {
    std::uint32_t status = co_await reader.u32();
    if (status != 0) {
      std::string reason;
      // Only version 3.8 sends a reason. A failure while reading it still ends in the
      // authentication error, with an empty reason.
      if (minor == 8) {
        try {
          reason = co_await reader.string(kReasonLimit);
        } catch (const VncError&) {
          reason.clear();
        }
      }
      throw VncError::auth(reason);
    }
  }

  // 7. ClientInit
  const std::array<std::uint8_t, 1> client_init{static_cast<std::uint8_t>(input.shared ? 1 : 0)};
  co_await sink.write_all(client_init);

  // 8. ServerInit
  result.server_init.width = co_await reader.u16();
  result.server_init.height = co_await reader.u16();
  // This skips the server's 16-byte pixel format that sits between the size and the name.
  co_await reader.skip(16);
  result.server_init.name = co_await reader.string(kNameLimit);
  co_return result;
}

} // namespace tdw::vnc
