#include "action_url.h"

namespace tdw::helper {
namespace {

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

// Every byte but the unreserved characters as %XX: the URL stays one line
// of ASCII whatever the name holds.
std::string percentEncoded(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(text.size() * 3);
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (unreserved(c)) {
      encoded += ch;
    } else {
      encoded += '%';
      encoded += kHex[c >> 4];
      encoded += kHex[c & 0x0f];
    }
  }
  return encoded;
}

} // namespace

std::string actionUrl(std::string_view action, std::string_view device) {
  const std::string name = percentEncoded(device);
  const bool fits_path = device.find('/') == std::string_view::npos;
  return "tidewell://" + std::string(action) + (fits_path ? "/" : "?device=") + name;
}

} // namespace tdw::helper
