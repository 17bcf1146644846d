/*
 * Decides whether an http server URL would carry the API key in readable form to a host outside
 * the local machine or the tailnet. httpHost cuts the host out of the URL text, and insideHost
 * then classifies it. The host is tried first as an IPv4 literal, then as an IPv6 literal, and
 * last as a name, which must be localhost or lie under the MagicDNS suffix. exposed combines the
 * two and treats a missing or empty host as not exposed.
 */
#include "settings/cleartext_key.h"

#include <QString>
#include <arpa/inet.h>
#include <array>
#include <cstdint>
#include <cstring>

#include "model/qt_text.h"

namespace tdw::app::cleartext_key {
namespace {

// The host part of an http URL's authority, as written (an IPv6 literal
// without its brackets; empty while unfinished), or none when the URL is
// not http.
std::optional<std::string> httpHost(std::string_view url) {
  // The prefix test is made on the trimmed text, so leading spaces do not hide an http URL.
  const std::string trimmed = utf8(qs(url).trimmed());
  constexpr std::string_view scheme = "http://";
  if (!trimmed.starts_with(scheme)) return std::nullopt;
  std::string_view authority = std::string_view(trimmed).substr(scheme.size());
  // Everything from the first '/', '?' or '#' is dropped, which leaves only the authority.
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (authority.starts_with('[')) {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return std::string();
    return std::string(authority.substr(1, close - 1));
  }
  // The port is cut at the first ':'; IPv6 literals already left through the bracketed branch
  // above.
  return std::string(authority.substr(0, authority.find(':')));
}

std::string asciiLowered(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return result;
}

// Letters, digits, '-', '_' and dots only: anything else (percent
// escapes, spaces, non-ASCII) is not matched against a suffix.
bool plainName(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
    if (!ok) return false;
  }
  return true;
}

bool insideV4(std::uint32_t address) {
  const bool loopback = (address >> 24) == 127;
  const bool shared_space = (address & 0xffc00000u) == 0x64400000u; // 100.64.0.0/10
  return loopback || shared_space;
}

bool insideV6(const std::array<unsigned char, 16>& bytes) {
  constexpr std::array<unsigned char, 16> loopback{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  if (bytes == loopback) return true;
  constexpr std::array<unsigned char, 6> tailnet{0xfd, 0x7a, 0x11, 0x5c, 0xa1, 0xe0}; // fd7a:115c:a1e0::/48
  if (std::memcmp(bytes.data(), tailnet.data(), tailnet.size()) == 0) return true;
  // An IPv4 address written as IPv6 (::ffff:a.b.c.d).
  constexpr std::array<unsigned char, 12> mapped{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (std::memcmp(bytes.data(), mapped.data(), mapped.size()) == 0) {
    // The last four bytes are rebuilt in host order and given the same IPv4 test.
    return insideV4(std::uint32_t{bytes[12]} << 24 | std::uint32_t{bytes[13]} << 16 |
                    std::uint32_t{bytes[14]} << 8 | std::uint32_t{bytes[15]});
  }
  return false;
}

bool underSuffix(const std::string& name, const std::optional<std::string>& magic_dns_suffix) {
  if (!magic_dns_suffix) return false;
  std::string_view suffix = *magic_dns_suffix;
  while (suffix.starts_with('.')) suffix.remove_prefix(1);
  while (suffix.ends_with('.')) suffix.remove_suffix(1);
  // A suffix made only of dots matches nothing.
  if (suffix.empty()) return false;
  const std::string tail = "." + asciiLowered(suffix);
  // The name must be strictly longer than ".suffix", so the bare suffix itself does not count as
  // inside.
  return name.size() > tail.size() && name.ends_with(tail);
}

bool insideHost(const std::string& host, const std::optional<std::string>& magic_dns_suffix) {
  in_addr v4{};
  // inet_pton gives network byte order; ntohl turns it into the host order that insideV4's shifts
  // expect.
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return insideV4(ntohl(v4.s_addr));
  std::array<unsigned char, 16> v6{};
  if (inet_pton(AF_INET6, host.c_str(), v6.data()) == 1) return insideV6(v6);
  std::string name = asciiLowered(host);
  // One trailing dot of a fully qualified name is ignored, so "localhost." counts as "localhost".
  if (name.ends_with('.')) name.pop_back();
  // The check runs after lowering, which is why plainName only accepts lower-case letters.
  if (!plainName(name)) return false;
  return name == "localhost" || underSuffix(name, magic_dns_suffix);
}

} // namespace

bool exposed(std::string_view url, const std::optional<std::string>& magic_dns_suffix) {
  // Without a host yet (while typing) nothing is sent anywhere.
  const std::optional<std::string> host = httpHost(url);
  // A host that cannot be read as any inside form counts as outside, and so it is exposed.
  return host && !host->empty() && !insideHost(*host, magic_dns_suffix);
}

} // namespace tdw::app::cleartext_key
