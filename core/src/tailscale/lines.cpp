/*
 * Splits text into string_views that point into the caller's text, so that text must outlive the
 * result; "a\r\nb\n" gives "a" and "b".
 */
#include "tailscale/lines.h"

namespace tdw::tailscale {

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (lf == std::string_view::npos) break;
    text.remove_prefix(lf + 1);
  }
  return lines;
}

} // namespace tdw::tailscale
