/*
 * Turns server bytes into a string. Valid UTF-8 is passed through, and any other input is
 * re-encoded byte by byte as UTF-8.
 */
#include "vnc/latin1.h"

#include "util.h"

namespace tdw::vnc {

std::string latin1(std::span<const std::uint8_t> bytes) {
  if (!util::find_utf8_fault(bytes)) {
    return std::string(bytes.begin(), bytes.end());
  }
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
    } else {
      // Each byte from 0x80 up becomes two bytes. For example, 0xE9 becomes 0xC3 0xA9.
      out.push_back(static_cast<char>(0xC0 | (b >> 6)));
      out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
    }
  }
  return out;
}

} // namespace tdw::vnc
