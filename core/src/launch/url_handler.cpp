#include "launch/url_handler.h"

#include <cstdlib>
#include <optional>
#include <string>

#include "launch/program_path.h"
#include "util.h"

namespace tdw::launch {
namespace {

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The scheme in lower case when it is well formed (a letter, then letters,
// digits, "+", "-" and "."); none otherwise.
std::optional<std::string> normalized_scheme(std::string_view scheme) {
  if (scheme.empty() || !is_ascii_alpha(scheme.front())) return std::nullopt;
  std::string lower;
  for (char c : scheme) {
    if (!is_ascii_alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return std::nullopt;
    lower.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return lower;
}

// $BROWSER lists commands separated by colons, each a program and perhaps its
// arguments ("%s" standing for the URL).
bool browser_variable_names_a_program() {
  const char* value = std::getenv("BROWSER");
  if (!value) return false;
  std::string_view entries(value);
  while (!entries.empty()) {
    std::size_t colon = entries.find(':');
    std::string_view entry = util::trim(entries.substr(0, colon));
    entries = colon == std::string_view::npos ? std::string_view{} : entries.substr(colon + 1);
    if (is_installed(entry.substr(0, entry.find_first_of(" \t")))) return true;
  }
  return false;
}

} // namespace

std::string_view url_scheme(std::string_view url) { return url.substr(0, url.find(':')); }

bool desktop_has_handler(Launcher& launcher, std::string_view url) {
  if (url.find(':') == std::string_view::npos) return true;
  const auto scheme = normalized_scheme(url_scheme(url));
  if (!scheme) return true;
  const auto named = launcher.output_of(Program{"xdg-mime", {"query", "default", "x-scheme-handler/" + *scheme}});
  if (!named || !util::is_blank(*named)) return true;
  if (*scheme == "http" || *scheme == "https") {
    return is_installed("x-www-browser") || browser_variable_names_a_program();
  }
  return false;
}

} // namespace tdw::launch
