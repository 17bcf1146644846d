/*
 * Fills 16 bytes from getrandom and writes them as hexadecimal, after stamping the version-4 UUID
 * fields.
 */
#include "os/random_id.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>

#include "error.h"

namespace tdw::os {

std::string uuid_v4_hex() {
  std::array<std::uint8_t, 16> bytes;
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    // After a short read the count is added to filled and the rest is requested again; EINTR
    // retries.
    ssize_t n = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw CoreError::from_errno(errno);
    }
    filled += static_cast<std::size_t>(n);
  }
  // Version nibble 4 goes in byte 6 and variant bits 10 in byte 8, so 122 bits stay random.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);

  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(32);
  for (auto b : bytes) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0x0F]);
  }
  return out;
}

} // namespace tdw::os
