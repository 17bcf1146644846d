#include "tailscale/locate.h"

#include "util.h"

#include <sys/stat.h>

namespace tdw::tailscale {
namespace {

constexpr const char* kSearchPaths[] = {
    "/opt/homebrew/bin/tailscale",
    "/usr/local/bin/tailscale",
    "/Applications/Tailscale.app/Contents/MacOS/Tailscale",
    "/run/current-system/sw/bin/tailscale",
    "/usr/bin/tailscale",
};

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

} // namespace

std::optional<std::string> locate(std::string_view configured_path) {
  const std::string_view trimmed = util::trim(configured_path);
  if (!trimmed.empty()) {
    std::string path(trimmed);
    if (exists(path)) return path;
    return std::nullopt;
  }
  for (const char* candidate : kSearchPaths) {
    if (exists(candidate)) return std::string(candidate);
  }
  return std::nullopt;
}

} // namespace tdw::tailscale
