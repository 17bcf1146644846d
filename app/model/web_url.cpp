/*
 * Decides whether an address may be opened as a web page. It accepts only an http or https scheme
 * followed by a non-empty host. It also picks the stored link a web connect would use and builds
 * the refusal text.
 */
#include "model/web_url.h"

#include "model/device_display.h"

namespace tdw::app {

namespace {

// The host of the authority after "scheme://": without user info and port.
std::string_view hostPart(std::string_view rest) {
  // The authority ends at the first '/', '?' or '#', so "user@[::1]:8080/x" gives
  // "user@[::1]:8080".
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  // rfind means the last '@' ends the user info, so an '@' inside a password does not leave part
  // of it in the host.
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (authority.starts_with('[')) {
    const auto close = authority.find(']');
    // "[::1]:8080" gives "::1"; an unclosed bracket gives an empty host, which isWebUrl refuses.
    return close == std::string_view::npos ? std::string_view() : authority.substr(1, close - 1);
  }
  // "example.org:8080" gives "example.org", while ":8080" gives an empty host.
  return authority.substr(0, authority.find(':'));
}

} // namespace

bool isWebUrl(std::string_view url) {
  const std::string lower = lowerText(url.substr(0, 8));
  std::string_view rest = url;
  if (lower.starts_with("http://")) {
    rest.remove_prefix(7);
  } else if (lower.starts_with("https://")) {
    rest.remove_prefix(8);
  } else {
    return false;
  }
  return !hostPart(rest).empty();
}

std::optional<std::string> webLinkToOpen(const bindings::Device& device,
                                         const std::optional<bindings::ConnectOptions>& options) {
  // An empty options URL does not count, so the device's first web link is used instead.
  if (options && options->url && !options->url->empty()) return *options->url;
  if (!device.meta.web_links.empty()) return device.meta.web_links.front().url;
  return std::nullopt;
}

std::string refusedWebUrlMessage(std::string_view url) {
  return "Nur http- und https-Adressen werden geöffnet: " + std::string(url);
}

} // namespace tdw::app
