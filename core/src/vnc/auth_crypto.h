#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "vnc/random_bytes.h"

namespace tdw::vnc {

// VNC authentication: the challenge encrypted with DES (two ECB blocks) under
// the first 8 bytes of the password, zero-padded, each key byte bit-reversed.
std::array<std::uint8_t, 16> vnc_auth_response(std::string_view password,
                                               std::span<const std::uint8_t, 16> challenge);

// What the server sends for Apple Remote Desktop authentication.
struct ArdServerParams {
  std::uint16_t generator = 0;
  std::vector<std::uint8_t> prime;       // L bytes, big-endian
  std::vector<std::uint8_t> server_key;  // L bytes, big-endian
};

// What the client answers: 128 encrypted credential bytes, then its public key.
struct ArdReply {
  std::array<std::uint8_t, 128> credentials{};
  std::vector<std::uint8_t> public_key;  // at least L bytes
};

// Diffie-Hellman with a random private key of L bytes, MD5 of the shared
// secret as AES-128 key, and the credential block (user name at 0, password
// at 64, each at most 63 bytes and zero-terminated, random elsewhere)
// encrypted in ECB. Throws VncError (Protocol) for a zero prime, and the
// random source's error when it has no bytes.
ArdReply ard_reply(const ArdServerParams& params, std::string_view username, std::string_view password,
                   const RandomSource& random);

} // namespace tdw::vnc
