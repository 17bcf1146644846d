#pragma once

#include <string>
#include <string_view>

namespace tdw::launch {

// The text with every occurrence of `from` replaced by `to`, left to right.
std::string replace_all(std::string text, std::string_view from, std::string_view to);

} // namespace tdw::launch
