#pragma once

// The recently connected devices, newest first, at most 20 keys without
// repeats, in the user default "recents".

#include <string>
#include <vector>

namespace tdw::app::recents {

inline constexpr int kLimit = 20;

// Moves or inserts the key at the head of the list and stores it.
void add(const std::string& device_key);
// The stored keys, newest first; a missing value reads as empty.
std::vector<std::string> list();

} // namespace tdw::app::recents
