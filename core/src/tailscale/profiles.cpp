#include "tailscale/profiles.h"

#include "tailscale/lines.h"
#include "utf8.h"

namespace tdw::tailscale {

std::vector<LocalProfile> parse_profiles(std::string_view text) {
  std::vector<LocalProfile> profiles;
  const auto lines = split_lines(text);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const auto words = util::split_white_space(lines[i]);
    if (words.size() < 3) continue;
    std::string account(words[2]);
    for (std::size_t w = 3; w < words.size(); ++w) {
      account += ' ';
      account += words[w];
    }
    LocalProfile p;
    p.id = std::string(words[0]);
    p.tailnet = std::string(words[1]);
    p.active = account.ends_with('*');
    while (account.ends_with('*')) account.pop_back();
    p.account = std::move(account);
    profiles.push_back(std::move(p));
  }
  return profiles;
}

} // namespace tdw::tailscale
