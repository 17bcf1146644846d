/*
 * Checks and repairs UTF-8 by the standard's well-formedness rules, and replaces substrings.
 * is_valid_utf8 and utf8_lossy share sequence_length, so they agree on what counts as broken: the
 * first stops there, while the second writes one U+FFFD for each broken sequence and goes on.
 */
#include "launch/text.h"

namespace tdw::launch {
namespace {

// Length of the well-formed sequence at `pos`, or 0 with `valid_prefix` set to
// the number of bytes that belong to the broken sequence (at least 1).
std::size_t sequence_length(std::string_view s, std::size_t pos, std::size_t& valid_prefix) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char lead = byte(pos);
  valid_prefix = 1;
  if (lead < 0x80) return 1;
  std::size_t len = 0;
  // Allowed range of the second byte. It is narrowed below so that no overlong form, UTF-16
  // surrogate or code point above U+10FFFF passes.
  unsigned char lo = 0x80, hi = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    len = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    len = 3;
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    len = 4;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t i = 1; i < len; ++i) {
    if (pos + i >= s.size()) return 0;
    unsigned char c = byte(pos + i);
    unsigned char min = i == 1 ? lo : 0x80;
    unsigned char max = i == 1 ? hi : 0xBF;
    if (c < min || c > max) return 0;
    // Counts the accepted bytes. E2 82 41 fails at 41 with valid_prefix 2, so one U+FFFD covers E2
    // 82 and 41 is read again as a new start.
    valid_prefix = i + 1;
  }
  return len;
}

} // namespace

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t pos = 0; pos < bytes.size();) {
    std::size_t prefix = 0;
    std::size_t len = sequence_length(bytes, pos, prefix);
    if (len == 0) return false;
    pos += len;
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t pos = 0; pos < bytes.size();) {
    std::size_t prefix = 0;
    std::size_t len = sequence_length(bytes, pos, prefix);
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      pos += prefix;
    } else {
      out.append(bytes.substr(pos, len));
      pos += len;
    }
  }
  return out;
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  // The search goes on after the inserted text, so the replacement is never matched again: "aa"
  // with "a" replaced by "ab" gives "abab".
  for (std::size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
  }
  return text;
}

} // namespace tdw::launch
