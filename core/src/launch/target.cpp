/*
 * Picks the address a device is reached at and checks host and user names before they become
 * arguments of another program. The require_ functions throw a different error for each. A
 * rejected word never reaches the caller's command line.
 */
#include "launch/target.h"

#include "error.h"
#include "util.h"

namespace tdw::launch {
namespace {

// Length is read from the lead byte alone. Continuation or invalid bytes (0x80 to 0xBF) count as
// one byte, so the scan always moves on.
std::size_t utf8_length(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

} // namespace

std::optional<std::string> device_address(const Device& device) {
  if (device.ipv4) return device.ipv4;
  if (device.ipv6) return device.ipv6;
  if (!device.dns_name.empty()) return device.dns_name;
  return std::nullopt;
}

bool is_safe_word(std::string_view word) {
  if (word.starts_with('-')) return false;
  for (std::size_t pos = 0; pos < word.size();) {
    auto lead = static_cast<unsigned char>(word[pos]);
    if (lead <= 0x20 || lead == 0x7F) return false;
    // Clamped to the bytes left, so a sequence cut off at the end is never read past the word.
    std::size_t len = std::min(utf8_length(lead), word.size() - pos);
    std::string_view ch = word.substr(pos, len);
    // C1 controls (U+0080 to U+009F) and the Unicode white space.
    if (len == 2 && lead == 0xC2 && static_cast<unsigned char>(ch[1]) < 0xA0) return false;
    // Only multi-byte characters are tested here, since single bytes up to 0x20 were rejected
    // above.
    if (len > 1 && util::is_blank(ch)) return false;
    pos += len;
  }
  return true;
}

void require_safe_host(std::string_view host) {
  if (!is_safe_word(host)) throw CoreError::not_found("Gerät hat keine gültige Adresse");
}

void require_safe_user(std::string_view user) {
  if (!is_safe_word(user)) throw CoreError::launch("Ungültiger Benutzername");
}

} // namespace tdw::launch
