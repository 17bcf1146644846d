/*
 * Finds and decodes the title of an HTML page by plain text search rather than a parser.
 * html_title looks for the first "<title" whose tag name ends there (letter case ignored), skips
 * to that tag's ">", and takes the text up to the next "</title". decode_references then replaces
 * numeric references and the few named ones it knows. looks_like_markup decides whether a body is
 * treated as a page at all.
 */
#include "headscale/html_title.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <utility>

#include "util.h"

namespace tdw::headscale {
namespace {

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The first place at or after `from` where `needle` (lower-case ASCII)
// stands in `text`, letter case ignored.
std::size_t find_ignoring_case(std::string_view text, std::string_view needle, std::size_t from) {
  // The bound keeps every compared index inside text; a `from` past the end gives npos at once.
  for (std::size_t i = from; i + needle.size() <= text.size(); ++i) {
    bool match = true;
    // Only the text is lowered, so the needle must already be lower case.
    for (std::size_t j = 0; j < needle.size() && match; ++j) match = lower_ascii(text[i + j]) == needle[j];
    if (match) return i;
  }
  return std::string_view::npos;
}

// "<title" must be followed by ">" or white space to be the title element
// (not "<titles>").
bool ends_tag_name(std::string_view text, std::size_t pos) {
  return pos < text.size() && (text[pos] == '>' || text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n' ||
                               text[pos] == '\r' || text[pos] == '/');
}

constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kNamedReferences = {{
    {"amp", "&"},
    {"lt", "<"},
    {"gt", ">"},
    {"quot", "\""},
    {"apos", "'"},
    {"nbsp", "\xC2\xA0"},
}};

// The character a reference such as "#39", "#x2013" or "amp" (between "&"
// and ";") stands for; none for one that is not known.
std::optional<std::string> reference_text(std::string_view name) {
  if (name.starts_with('#')) {
    name.remove_prefix(1);
    int base = 10;
    if (name.starts_with('x') || name.starts_with('X')) {
      name.remove_prefix(1);
      base = 16;
    }
    std::uint32_t code = 0;
    auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), code, base);
    // Rejects an empty number ("&#;", "&#x;"), trailing non-digits ("&#12a;") and values too large
    // for 32 bits. Such a reference stays undecoded.
    if (ec != std::errc() || end != name.data() + name.size() || name.empty()) return std::nullopt;
    // Zero, code points above 0x10FFFF and surrogates become the replacement character U+FFFD,
    // e.g. "&#xD800;" decodes to it.
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
    std::string out;
    util::append_utf8(out, code);
    return out;
  }
  for (const auto& [named, text] : kNamedReferences) {
    if (name == named) return std::string(text);
  }
  return std::nullopt;
}

std::string decode_references(std::string_view text) {
  constexpr std::size_t kLongestReference = 10; // "#x10FFFF" and a little more
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '&') {
      const std::size_t semicolon = text.find(';', i + 1);
      // The ";" must lie within ten characters of the "&". For example, "&#x10FFFF;" spans 9,
      // while a stray "&" far from any ";" is never looked up.
      if (semicolon != std::string_view::npos && semicolon - i <= kLongestReference) {
        if (auto decoded = reference_text(text.substr(i + 1, semicolon - i - 1))) {
          out += *decoded;
          i = semicolon + 1;
          continue;
        }
      }
    }
    // An unknown or unterminated reference is copied as it stands, one character at a time, e.g.
    // "&copy;" stays "&copy;".
    out += text[i++];
  }
  return out;
}

} // namespace

bool looks_like_markup(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return util::trim(text).starts_with('<');
}

std::optional<std::string> html_title(std::string_view page) {
  std::size_t open = 0;
  for (;;) {
    open = find_ignoring_case(page, "<title", open);
    if (open == std::string_view::npos) return std::nullopt;
    // open + 6 is just past "<title". A longer name such as "<titles>" fails this test, and the
    // search resumes after it.
    if (ends_tag_name(page, open + 6)) break;
    open += 6;
  }
  // The search for ">" starts at "<title", so attributes such as lang="de" are skipped.
  const std::size_t content = page.find('>', open);
  if (content == std::string_view::npos) return std::nullopt;
  // The closing tag is searched only after ">", so "<title></title>" gives an empty title rather
  // than none.
  const std::size_t close = find_ignoring_case(page, "</title", content + 1);
  if (close == std::string_view::npos) return std::nullopt;
  return decode_references(page.substr(content + 1, close - content - 1));
}

} // namespace tdw::headscale
