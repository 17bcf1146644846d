/*
 * Decodes UTF-8 into code points, keeping every undecodable byte as a character of its own value,
 * and narrows text to one byte per character.
 */
#include "vnc/text_codec.h"

namespace tdw::vnc {
namespace {

// Length of the valid UTF-8 sequence at the start of s and its code point,
// or 0 when the bytes there are not one.
std::size_t decode_one(std::string_view s, char32_t& cp) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = b(0);
  std::size_t len;
  char32_t min;
  if (c < 0x80) {
    cp = c;
    return 1;
  } else if ((c & 0xE0) == 0xC0) {
    len = 2, cp = c & 0x1F, min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3, cp = c & 0x0F, min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4, cp = c & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  // A lead byte whose sequence runs past the end of the text is invalid.
  if (s.size() < len) return 0;
  for (std::size_t i = 1; i < len; ++i) {
    if ((b(i) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i) & 0x3F);
  }
  // Rejects overlong forms, values beyond U+10FFFF and surrogates: C0 80 builds 0, which is below
  // min 0x80, so it returns 0.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

} // namespace

std::vector<char32_t> utf8_code_points(std::string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  while (!text.empty()) {
    char32_t cp = 0;
    std::size_t n = decode_one(text, cp);
    if (n == 0) {
      // A lone 0xE9, whose three-byte sequence is cut short, becomes U+00E9.
      cp = static_cast<unsigned char>(text[0]);
      n = 1;
    }
    out.push_back(cp);
    text.remove_prefix(n);
  }
  return out;
}

std::vector<std::uint8_t> to_latin1_lossy(std::string_view text) {
  std::vector<std::uint8_t> out;
  out.reserve(text.size());
  for (char32_t cp : utf8_code_points(text)) out.push_back(cp < 256 ? static_cast<std::uint8_t>(cp) : '?');
  return out;
}

} // namespace tdw::vnc
