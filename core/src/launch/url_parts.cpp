/*
 * Builds URL pieces for the launcher: percent-encoded text, the user-information part, bracketed
 * IPv6 hosts, and a copy of free text with the credentials cut out of every URL. Each function
 * stands alone.
 */
#include "launch/url_parts.h"

namespace tdw::launch {
namespace {

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

// Characters that end the authority of a URL inside free text.
bool ends_authority(char c) {
  return c == '/' || c == '?' || c == '#' || c == '\'' || c == '"' || c == '<' || c == '>' ||
         static_cast<unsigned char>(c) <= 0x20;
}

} // namespace

std::string percent_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (unreserved(c)) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      // High nibble first, then low, so a space (0x20) becomes "%20".
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
  return out;
}

std::string userinfo(const std::optional<std::string>& user, const std::optional<std::string>& password) {
  // An empty user counts as none, but an empty password does not: no user with password "" gives
  // ":@".
  const bool has_user = user && !user->empty();
  if (!has_user && !password) return {};
  std::string out;
  if (has_user) out += percent_encode(*user);
  if (password) out.append(1, ':').append(percent_encode(*password));
  out.append(1, '@');
  return out;
}

std::string host_for_url(std::string_view host) {
  // Any colon outside brackets is taken for an IPv6 literal, so "::1" becomes "[::1]" and "[::1]"
  // stays as it is.
  if (host.find(':') != std::string_view::npos && !host.starts_with('[')) {
    std::string bracketed(1, '[');
    bracketed.append(host).append(1, ']');
    return bracketed;
  }
  return std::string(host);
}

std::string strip_userinfo(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  for (;;) {
    std::size_t scheme_end = text.find("://", pos);
    if (scheme_end == std::string_view::npos) break;
    std::size_t authority = scheme_end + 3;
    out.append(text.substr(pos, authority - pos));
    std::size_t end = authority;
    while (end < text.size() && !ends_authority(text[end])) ++end;
    std::size_t at = text.substr(authority, end - authority).rfind('@');
    pos = at == std::string_view::npos ? authority : authority + at + 1;
  }
  out.append(text.substr(pos));
  return out;
}

} // namespace tdw::launch
