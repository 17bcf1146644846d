#include "headscale/client.h"

#include "utf8.h"
#include "util.h"

namespace tdw::headscale {
namespace {

constexpr std::string_view kRegisterPath = "/register/";

// The first word after the marker (leading "=" and spaces skipped), if any.
std::optional<std::string> word_after(std::string_view text, std::string_view marker) {
  const auto at = text.find(marker);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = text.substr(at + marker.size());
  while (!rest.empty() && (rest.front() == '=' || rest.front() == ' ')) rest.remove_prefix(1);
  const auto words = util::split_white_space(rest);
  if (words.empty()) return std::nullopt;
  return std::string(words.front());
}

} // namespace

std::string extract_auth_id(std::string_view pasted) {
  const std::string_view text = util::trim(pasted);

  if (const auto at = text.find(kRegisterPath); at != std::string_view::npos) {
    const std::string_view rest = text.substr(at + kRegisterPath.size());
    const auto words = util::split_white_space(rest);
    // The id ends at white space, or at "/", "?" or "#".
    std::string_view id = !words.empty() && words.front().data() == rest.data() ? words.front() : std::string_view();
    id = id.substr(0, id.find_first_of("/?#"));
    return std::string(id);
  }

  const auto words = util::split_white_space(text);
  // A bare id is returned whole, even when it holds "-k" or "--key".
  if (words.size() == 1 && !words.front().starts_with('-')) return std::string(words.front());

  for (std::string_view marker : {"--auth-id", "--key", "-k"}) {
    if (auto word = word_after(text, marker)) return *word;
  }
  return words.empty() ? std::string() : std::string(words.back());
}

} // namespace tdw::headscale
