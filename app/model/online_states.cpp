/*
 * Keeps all keys back to back in one string with their end offsets, and answers a batch of wanted
 * keys in one pass that stops once every distinct key has a state.
 */
#include "model/online_states.h"

#include <unordered_map>

namespace tdw::app {

void OnlineStates::add(std::string_view key, bool online) {
  keys_ += key;
  ends_.push_back(keys_.size());
  online_.push_back(online);
}

std::string_view OnlineStates::key(std::size_t i) const {
  // Key i runs from the previous end (or 0) to its own end: keys "ab" and "c" give ends 2 and 3,
  // so key(1) spans [2, 3).
  const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
  return std::string_view(keys_).substr(begin, ends_[i] - begin);
}

std::vector<std::optional<bool>> OnlineStates::find(const std::vector<std::string_view>& keys) const {
  std::vector<std::optional<bool>> found(keys.size());
  if (keys.empty()) return found;
  // Each wanted key once, with the first place it is asked for in `keys`.
  std::unordered_map<std::string_view, std::size_t> wanted;
  wanted.reserve(keys.size());
  // emplace keeps the first index of a repeated key, so duplicates share one slot.
  for (std::size_t i = 0; i < keys.size(); ++i) wanted.emplace(keys[i], i);
  std::vector<std::optional<bool>> state(keys.size());
  std::size_t missing = wanted.size();
  for (std::size_t i = 0; i < online_.size() && missing > 0; ++i) {
    const auto it = wanted.find(key(i));
    // The filled-slot check skips later devices with an already-found key, so the first device
    // wins.
    if (it == wanted.end() || state[it->second]) continue;
    state[it->second] = online_[i];
    --missing;
  }
  // Every asked key, duplicates included, reads its shared slot; keys never found stay empty.
  for (std::size_t i = 0; i < keys.size(); ++i) found[i] = state[wanted.at(keys[i])];
  return found;
}

} // namespace tdw::app
