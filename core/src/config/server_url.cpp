/*
 * Normalises server URLs the user types and derives a lower-cased host-and-port key from them,
 * dropping the scheme's default port so that two URLs count as the same server.
 */
#include "config/server_url.h"

#include "utf8.h"
#include "util.h"

namespace tdw::config {
namespace {

// The size check comes first, so a suffix longer than the text gives false instead of an
// out-of-range substr.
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
  std::string authority = util::to_lower(rest);
  if (url.starts_with("https://") && ends_with(authority, ":443"))
    authority.resize(authority.size() - 4);
  else if (url.starts_with("http://") && ends_with(authority, ":80"))
    authority.resize(authority.size() - 3);
  return authority;
}

} // namespace tdw::config
