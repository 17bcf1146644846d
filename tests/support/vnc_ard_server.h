#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tdw::test {

// The server side of Apple Remote Desktop authentication, for tests: a
// Diffie-Hellman key pair over a fresh prime, and the decryption of the
// client's 128-byte credential block.
class ArdServerSide {
public:
  // A prime of `bits` bits with generator 2; the key length is bits / 8.
  explicit ArdServerSide(int bits);
  ~ArdServerSide();
  ArdServerSide(const ArdServerSide&) = delete;
  ArdServerSide& operator=(const ArdServerSide&) = delete;

  std::uint16_t generator() const { return 2; }
  std::size_t key_length() const { return key_length_; }
  const std::vector<std::uint8_t>& prime() const { return prime_; }
  const std::vector<std::uint8_t>& public_key() const { return public_key_; }

  // The plain 128-byte credential block, given the client's public key.
  std::vector<std::uint8_t> decrypt(const std::vector<std::uint8_t>& credentials,
                                    const std::vector<std::uint8_t>& client_public_key) const;

  // The zero-terminated text at `offset` of a plain block.
  static std::string field(const std::vector<std::uint8_t>& block, std::size_t offset);

private:
  std::size_t key_length_;
  std::vector<std::uint8_t> prime_;
  std::vector<std::uint8_t> public_key_;
  std::vector<std::uint8_t> private_key_;
};

} // namespace tdw::test
