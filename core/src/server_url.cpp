#include "server_url.h"

#include "util.h"

namespace tdw::config {
namespace {

// Lower-case mapping for the scripts that appear in host names written by
// hand: ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic.
char32_t to_lower(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 0x20;
  if (c < 0x80) return c;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
  // In these ranges upper case is even and lower case odd: U+0100 becomes U+0101.
  if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return c | 1;
  // In these ranges upper case is odd: U+0141 becomes U+0142, while an even code point, already
  // lower case, stays.
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c + 1 : c;
  if (c == 0x178) return 0xFF;
  // U+03A2 is skipped because it holds no capital.
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 0x20;
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;
  // U+0400 to U+040F have their lower case 0x50 higher.
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;
  return c;
}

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

// Lower-cases UTF-8 text; bytes that are not valid UTF-8 are kept as they are.
std::string lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // A continuation byte in the lead position gives length 0; leads from 0xF8 up are rejected
    // just below.
    std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    char32_t code = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    bool valid = length != 0 && lead < 0xF8 && i + length <= text.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      valid = (next & 0xC0) == 0x80;
      code = (code << 6) | (next & 0x3F);
    }
    if (!valid) {
      // Copies only the lead byte and tries the next byte as a new start.
      out += text[i++];
      continue;
    }
    append_utf8(out, to_lower(code));
    i += length;
  }
  return out;
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

} // namespace

std::string normalize_url(std::string_view text) {
  std::string_view url = util::trim(text);
  while (!url.empty() && url.back() == '/') url.remove_suffix(1);
  if (url.starts_with("http://") || url.starts_with("https://")) return std::string(url);
  return "https://" + std::string(url);
}

std::string url_authority(std::string_view text) {
  const std::string url = normalize_url(text);
  std::string_view rest = url;
  if (const auto scheme_end = rest.find("://"); scheme_end != std::string_view::npos)
    rest.remove_prefix(scheme_end + 3);
  if (const auto slash = rest.find('/'); slash != std::string_view::npos) rest = rest.substr(0, slash);
  std::string authority = lower(rest);
  if (url.starts_with("https://") && ends_with(authority, ":443"))
    authority.resize(authority.size() - 4);
  else if (url.starts_with("http://") && ends_with(authority, ":80"))
    authority.resize(authority.size() - 3);
  return authority;
}

} // namespace tdw::config
