/*
 * Finds the tailscale program. A configured path is returned as soon as it exists, without
 * checking that it can be executed. Otherwise fixed locations are tried, then a PATH search that
 * also demands an executable regular file.
 */
#include "tailscale/locate.h"

#include "util.h"

#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

namespace tdw::tailscale {
namespace {

// Tried in this order; the first that exists wins, even before a copy found earlier on PATH.
constexpr const char* kSearchPaths[] = {
    "/opt/homebrew/bin/tailscale",
    "/usr/local/bin/tailscale",
    "/Applications/Tailscale.app/Contents/MacOS/Tailscale",
    "/run/current-system/sw/bin/tailscale",
    "/usr/bin/tailscale",
    "/snap/bin/tailscale",
};

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

bool is_executable_file(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

} // namespace

std::optional<std::string> find_on_path(std::string_view search_path, std::string_view name) {
  while (true) {
    const std::size_t colon = search_path.find(':');
    std::string folder(search_path.substr(0, colon));
    // Relative entries and empty entries (from "::" or a leading ":") are skipped; "/usr/bin"
    // becomes "/usr/bin/tailscale".
    if (folder.starts_with('/')) {
      if (!folder.ends_with('/')) folder += '/';
      std::string candidate = folder + std::string(name);
      if (is_executable_file(candidate)) return candidate;
    }
    if (colon == std::string_view::npos) return std::nullopt;
    search_path.remove_prefix(colon + 1);
  }
}

std::optional<std::string> locate(std::string_view configured_path) {
  const std::string_view trimmed = util::trim(configured_path);
  if (!trimmed.empty()) {
    std::string path(trimmed);
    if (exists(path)) return path;
    // A configured path that is missing gives none instead of falling back to the search.
    return std::nullopt;
  }
  for (const char* candidate : kSearchPaths) {
    if (exists(candidate)) return std::string(candidate);
  }
  if (const char* search_path = std::getenv("PATH")) return find_on_path(search_path, "tailscale");
  return std::nullopt;
}

} // namespace tdw::tailscale
