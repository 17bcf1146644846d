/*
 * UTF-8 text helpers built around decode, which reads one character at a byte offset. It reports
 * the code point, the bytes it spans and whether the sequence is well-formed. utf8_lossy,
 * is_valid_utf8, split_words and to_lower all advance by decode's length, so each byte is visited
 * once. Lowering beyond ASCII uses towlower_l with a C.UTF-8 locale created on first use.
 */
#include "demo/text.h"

#include <locale.h>
#include <wctype.h>

#include <cstdint>

namespace tdw::demo {
namespace {

struct Decoded {
  char32_t code;
  std::size_t length; // bytes taken; for an ill-formed sequence its maximal subpart
  bool valid;
};

// Decodes the character at `i` by the table of well-formed UTF-8 sequences.
Decoded decode(std::string_view s, std::size_t i) {
  // The caller must pass i < s.size().
  const auto lead = static_cast<unsigned char>(s[i]);
  if (lead < 0x80) return {lead, 1, true};
  std::size_t trail = 0;
  char32_t code = 0;
  unsigned char lo = 0x80;
  unsigned char hi = 0xBF;
  // Leads 0xC0 and 0xC1 (overlong forms), 0xF5 and above, and stray continuation bytes fail as a
  // single byte.
  if (lead >= 0xC2 && lead <= 0xDF) {
    trail = 1;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    trail = 2;
    code = lead & 0x0F;
    // The second byte's range narrows: after E0 it must be A0..BF (no overlong forms), after ED
    // 80..9F (no surrogates), after F0 90..BF, and after F4 80..8F (nothing above U+10FFFF).
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    trail = 3;
    code = lead & 0x07;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;
  } else {
    return {0xFFFD, 1, false};
  }
  std::size_t length = 1;
  for (std::size_t k = 0; k < trail; ++k) {
    // A sequence cut off by the end spans the bytes read so far; for example a trailing "\xE2\x82"
    // gives one U+FFFD of length 2.
    if (i + length >= s.size()) return {0xFFFD, length, false};
    const auto next = static_cast<unsigned char>(s[i + length]);
    // The mismatched byte is not taken, so the next decode starts at it; for example "\xE2A" gives
    // U+FFFD and then "A".
    if (next < lo || next > hi) return {0xFFFD, length, false};
    code = (code << 6) | (next & 0x3F);
    ++length;
    // Only the first trail byte has a narrowed range; later ones take the full 80..BF.
    lo = 0x80;
    hi = 0xBF;
  }
  return {code, length, true};
}

// Encodes a code point up to U+10FFFF; for example U+00E9 becomes C3 A9.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// These are the code points of Unicode's White_Space property.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// The C library's Unicode case tables; null when the locale is missing, and
// then only ASCII letters are lowered.
locale_t unicode_ctype() {
  // The static is created once, thread-safely, and never freed.
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
  return locale;
}

char32_t lower(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + ('a' - 'A');
  if (c < 0x80) return c;
  const locale_t locale = unicode_ctype();
  if (locale == locale_t{}) return c;
  return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), locale));
}

} // namespace

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const Decoded d = decode(bytes, i);
    if (d.valid)
      out.append(bytes.substr(i, d.length));
    else
      append_utf8(out, 0xFFFD);
    i += d.length;
  }
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const Decoded d = decode(bytes, i);
    if (!d.valid) return false;
    i += d.length;
  }
  return true;
}

std::vector<std::string_view> split_words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t start = 0;
  bool in_word = false;
  for (std::size_t i = 0; i < text.size();) {
    const Decoded d = decode(text, i);
    // An ill-formed sequence counts as a word character, so it never splits a word.
    const bool blank = d.valid && is_white_space(d.code);
    if (blank && in_word) words.push_back(text.substr(start, i - start));
    if (!blank && !in_word) start = i;
    in_word = !blank;
    i += d.length;
  }
  if (in_word) words.push_back(text.substr(start));
  return words;
}

// Compares byte by byte, lowering only text's ASCII letters; `lower` must already be lower case,
// and non-ASCII bytes must match exactly.
bool equals_ascii_ignoring_case(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

std::string to_lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const Decoded d = decode(text, i);
    if (d.valid)
      append_utf8(out, lower(d.code));
    else
      out.append(text.substr(i, d.length));
    i += d.length;
  }
  return out;
}

} // namespace tdw::demo
