/*
 * UTF-8 decoding and the text helpers built on it. decode_utf8 reads one character at a byte index
 * and reports its code, its byte length, whether it is valid and whether the text ended inside it.
 * Every other function walks the text by adding that length to the index; the length is at least
 * one, so each loop ends. Depending on the function, invalid sequences are copied, replaced by
 * kReplacement or reported. Case mapping and terminal width use the C library under a "C.UTF-8"
 * locale that is created once.
 */
#include "utf8.h"

#include <locale.h>
#include <wchar.h>
#include <wctype.h>

#include <algorithm>
#include <array>
#include <utility>

namespace tdw::util {
namespace {

// Written in place of each invalid sequence by without_controls, plain_line and utf8_lossy.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The C library's Unicode case tables; null when the locale is missing.
locale_t unicode_ctype() {
  // A function-local static, so the locale is created once even when several threads call this
  // first; it is never freed.
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
  return locale;
}

char32_t lower(char32_t c) {
  // ASCII is mapped by hand so the common case needs no locale; other ASCII stays as it is.
  if (c >= 'A' && c <= 'Z') return c + ('a' - 'A');
  if (c < 0x80) return c;
  const locale_t locale = unicode_ctype();
  // Without the locale, non-ASCII characters are returned unchanged.
  if (locale == locale_t{}) return c;
  return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), locale));
}

} // namespace

// Expects i < s.size(); s[i] is read without a bounds check.
Utf8Char decode_utf8(std::string_view s, std::size_t i) {
  const auto lead = static_cast<unsigned char>(s[i]);
  if (lead < 0x80) return {lead, 1, true, false};
  std::size_t width = 0;
  // lo and hi narrow only the second byte, which is where overlong forms, surrogates and values
  // above U+10FFFF show up. Later continuation bytes take the full 0x80 to 0xBF range.
  unsigned char lo = 0x80, hi = 0xBF; // range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    width = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    width = 3;
    if (lead == 0xE0) lo = 0xA0; // no overlong forms
    if (lead == 0xED) hi = 0x9F; // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    width = 4;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F; // nothing above U+10FFFF
  } else {
    // Continuation bytes and any other lead outside the three ranges cannot begin a sequence, so
    // one byte is consumed as invalid.
    return {0xFFFD, 1, false, false};
  }
  // Keeps the lead's payload bits: the mask is 0x1F for width 2, 0x0F for width 3 and 0x07 for
  // width 4. Example: E2 82 AC gives 0x02, then 0x82, then (0x82<<6)|0x2C = 0x20AC.
  char32_t code = lead & (0xFF >> (width + 1));
  for (std::size_t k = 1; k < width; ++k) {
    // When the text ends inside a sequence, the k bytes read so far form one invalid subpart,
    // flagged as truncated unlike a bad byte.
    if (i + k >= s.size()) return {0xFFFD, k, false, true};
    const auto b = static_cast<unsigned char>(s[i + k]);
    const bool ok = k == 1 ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xBF);
    // The bad byte is not consumed: length k covers only the valid prefix, so that byte is decoded
    // afresh next, giving one replacement per maximal invalid subpart.
    if (!ok) return {0xFFFD, k, false, false};
    code = (code << 6) | (b & 0x3F);
  }
  return {code, width, true, false};
}

// Picks 1 to 4 bytes by range. Example: 0xE9 is below 0x800, so it becomes 0xC3 (0xC0|3) and 0xA9
// (0x80|0x29).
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

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

// Valid control characters are dropped, invalid bytes become kReplacement, and everything else is
// copied byte for byte.
std::string without_controls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char c = decode_utf8(text, i);
    if (!c.valid)
      out += kReplacement;
    else if (!is_control(c.code))
      out.append(text.substr(i, c.length));
    i += c.length;
  }
  return out;
}

std::string plain_line(std::string_view text) {
  std::string out;
  // At most kPlainLineLimit characters of up to four bytes each are kept, and never more than the
  // input holds.
  out.reserve(std::min(text.size(), kPlainLineLimit * 4));
  std::size_t characters = 0;
  bool blank_pending = false;
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char c = decode_utf8(text, i);
    const std::string_view bytes = c.valid ? text.substr(i, c.length) : kReplacement;
    i += c.length;
    // White space is tested before controls, so tabs and newlines also fold into the pending
    // blank. A blank is emitted only before a later kept character, so leading and trailing white
    // space vanish.
    if (c.valid && is_white_space(c.code)) {
      blank_pending = !out.empty();
      continue;
    }
    if (c.valid && is_control(c.code)) continue;
    // The pending blank counts toward the limit. The result holds at most kPlainLineLimit
    // characters, and "…" is added only when another kept character follows.
    if (characters + (blank_pending ? 1 : 0) >= kPlainLineLimit) {
      out += "…";
      break;
    }
    if (blank_pending) {
      out += ' ';
      ++characters;
      blank_pending = false;
    }
    out += bytes;
    ++characters;
  }
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const Utf8Char c = decode_utf8(bytes, i);
    if (!c.valid) return false;
    i += c.length;
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const Utf8Char c = decode_utf8(bytes, i);
    if (c.valid)
      out.append(bytes.substr(i, c.length));
    else
      out += kReplacement;
    i += c.length;
  }
  return out;
}

std::vector<std::string_view> split_white_space(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t start = std::string_view::npos;
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char c = decode_utf8(text, i);
    // Invalid bytes count as word characters, so they stay inside words.
    if (c.valid && is_white_space(c.code)) {
      if (start != std::string_view::npos) words.push_back(text.substr(start, i - start));
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = i;
    }
    i += c.length;
  }
  if (start != std::string_view::npos) words.push_back(text.substr(start));
  return words;
}

std::string to_lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char c = decode_utf8(text, i);
    // Lowering may change the byte length; invalid bytes are copied unchanged rather than
    // replaced.
    if (c.valid)
      append_utf8(out, lower(c.code));
    else
      out.append(text.substr(i, c.length));
    i += c.length;
  }
  return out;
}

int terminal_columns(char32_t c) {
  // Printable ASCII needs no locale.
  if (c >= 0x20 && c < 0x7F) return 1;
  // Of unknown width, a character may be drawn two columns wide (a newer
  // terminal's emoji): that many, so that no line is longer than counted.
  constexpr int kUnknown = 2;
  const locale_t locale = unicode_ctype();
  if (locale == locale_t{}) return kUnknown;
  // The locale for this thread alone, for the one call.
  const locale_t before = uselocale(locale);
  const int columns = wcwidth(static_cast<wchar_t>(c));
  uselocale(before);
  // wcwidth gives -1 for characters it cannot print, such as controls; these count as kUnknown.
  return columns < 0 ? kUnknown : columns;
}

bool is_format_character(char32_t c) {
  static constexpr std::array<std::pair<char32_t, char32_t>, 21> kFormat = {{
      {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},
      {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},   {0x202A, 0x202E},
      {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD},
      {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
      {0xE0020, 0xE007F},
  }};
  // A character matches when it lies within any closed range of the table.
  return std::any_of(kFormat.begin(), kFormat.end(),
                     [c](const auto& range) { return c >= range.first && c <= range.second; });
}

std::optional<Utf8Fault> find_utf8_fault(std::span<const std::uint8_t> bytes) {
  // The fault gives the start offset, the length of the invalid subpart and whether the input
  // ended inside it.
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char c = decode_utf8(text, i);
    if (!c.valid) return Utf8Fault{i, c.length, c.truncated};
    i += c.length;
  }
  return std::nullopt;
}

} // namespace tdw::util
