/*
 * Provides the device text helpers: search matching, display labels, service checks and sort keys.
 * matches trims and lower-cases the search, lower-cases ten fields plus the tags, and needs every
 * space-separated token to be a substring of some field.
 */
#include "model/device_display.h"

#include <QChar>
#include <QString>
#include <algorithm>
#include <limits>
#include <vector>

#include "model/qt_text.h"

namespace tdw::app {
namespace {

bool isAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool isSearchSpace(QChar c) {
  // Tabs and Unicode space separators count as search space. Line breaks do not.
  return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

bool hasService(const Device& device, std::initializer_list<std::string_view> services) {
  return std::any_of(device.open_ports.begin(), device.open_ports.end(), [&](const auto& port) {
    return std::find(services.begin(), services.end(), port.service) != services.end();
  });
}

std::string_view orEmpty(const std::optional<std::string>& text) {
  return text ? std::string_view(*text) : std::string_view();
}

} // namespace

// Only the ends are trimmed, and inner spaces stay. For example, "  Web Srv\t" becomes "web srv".
std::string normalisedSearch(std::string_view search) {
  const QString text = qs(search);
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && isSearchSpace(text[begin])) ++begin;
  while (end > begin && isSearchSpace(text[end - 1])) --end;
  return utf8(text.mid(begin, end - begin).toLower());
}

std::string lowerText(std::string_view text) {
  // ASCII text is lower-cased byte by byte, without a QString round trip. Other text goes through
  // Qt's toLower.
  if (isAscii(text)) {
    std::string lower(text);
    for (char& c : lower) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
  }
  return utf8(qs(text).toLower());
}

bool matches(const Device& device, std::string_view search) {
  const std::string needle = normalisedSearch(search);
  // An empty search, or one of spaces only, matches every device.
  if (needle.empty()) return true;

  std::vector<std::string> fields;
  // A missing optional field becomes an empty string, which contains no non-empty token.
  fields.reserve(10 + device.tags.size());
  for (std::string_view field :
       {std::string_view(device.name), std::string_view(device.given_name),
        std::string_view(device.hostname), std::string_view(device.dns_name), orEmpty(device.ipv4),
        orEmpty(device.ipv6), std::string_view(device.user), std::string_view(device.os),
        std::string_view(device.meta.notes), orEmpty(device.meta.group)}) {
    fields.push_back(lowerText(field));
  }
  for (const std::string& tag : device.tags) fields.push_back(lowerText(tag));

  std::size_t start = 0;
  // The search is split on single spaces, and empty tokens from repeated spaces are skipped.
  // Stopping at start > size makes sure the last token is checked. For example, "web  db" gives
  // "web", "" and "db".
  while (start <= needle.size()) {
    std::size_t end = needle.find(' ', start);
    if (end == std::string::npos) end = needle.size();
    const std::string_view token(needle.data() + start, end - start);
    if (!token.empty()) {
      const bool found = std::any_of(fields.begin(), fields.end(), [&](const std::string& field) {
        return field.find(token) != std::string::npos;
      });
      if (!found) return false;
    }
    start = end + 1;
  }
  return true;
}

std::string osLabel(const Device& device) {
  // Known systems get their fixed spelling and an empty value gives a dash. Any other value is
  // returned with its stored case.
  const std::string lower = lowerText(device.os);
  if (lower == "macos") return "macOS";
  if (lower == "linux") return "Linux";
  if (lower == "windows") return "Windows";
  if (lower == "ios") return "iOS";
  if (lower == "android") return "Android";
  if (lower == "tvos") return "tvOS";
  if (lower == "freebsd") return "FreeBSD";
  if (lower.empty()) return "–";
  return device.os;
}

std::string ownerLabel(const Device& device) {
  // An untagged device shows its user. A tagged one shows its tags joined by ", ", with every
  // "tag:" removed, so ["tag:web","tag:db"] gives "web, db".
  if (device.tags.empty()) return device.user;
  std::string label;
  for (const std::string& tag : device.tags) {
    std::string bare = tag;
    // The search resumes at the same index after an erase, so "tag:tag:x" becomes "x".
    for (std::size_t at = bare.find("tag:"); at != std::string::npos; at = bare.find("tag:", at)) {
      bare.erase(at, 4);
    }
    if (!label.empty()) label += ", ";
    label += bare;
  }
  return label;
}

bool hasSSH(const Device& device) { return hasService(device, {"SSH"}); }
bool hasVNC(const Device& device) { return hasService(device, {"VNC"}); }
bool hasRDP(const Device& device) { return hasService(device, {"RDP"}); }

bool hasWeb(const Device& device) {
  // A device counts as having web when it has an HTTP, HTTPS, Cockpit or Web port, or any
  // configured web link.
  return hasService(device, {"HTTP", "HTTPS", "Cockpit", "Web"}) || !device.meta.web_links.empty();
}

std::int64_t sortLastSeen(const Device& device) {
  // Online devices sort as the most recent. A device never seen sorts as 0.
  if (device.online) return std::numeric_limits<std::int64_t>::max();
  return device.last_seen.value_or(0);
}

std::string sortIP(const Device& device) {
  if (device.ipv4) {
    std::string key;
    std::size_t start = 0;
    const std::string& ip = *device.ipv4;
    while (start <= ip.size()) {
      std::size_t end = ip.find('.', start);
      if (end == std::string::npos) end = ip.size();
      std::string piece = ip.substr(start, end - start);
      if (!piece.empty()) {
        if (piece.size() < 3) piece.insert(0, 3 - piece.size(), '0');
        if (!key.empty()) key += '.';
        key += piece;
      }
      start = end + 1;
    }
    return key;
  }
  if (device.ipv6) return *device.ipv6;
  // Without any address, "~" is used. It comes after digits and letters in ASCII order.
  return "~";
}

std::optional<std::string> scopeServerId(const CredentialScope& scope) {
  return std::visit(
      [](const auto& s) -> std::optional<std::string> {
        using T = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<T, bindings::scope::Device>) {
          // For a device scope, the server id is the first non-empty segment of the key before
          // "/", so "srv1/laptop" gives "srv1". An empty key or one made only of slashes gives
          // none.
          std::size_t start = 0;
          const std::string& key = s.device_key;
          while (start < key.size()) {
            std::size_t end = key.find('/', start);
            if (end == std::string::npos) end = key.size();
            if (end > start) return key.substr(start, end - start);
            start = end + 1;
          }
          return std::nullopt;
        } else {
          // Every other scope carries its server id directly.
          return s.server_id;
        }
      },
      scope);
}

} // namespace tdw::app
