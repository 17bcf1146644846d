#pragma once

#include <string_view>
#include <vector>

namespace tdw::tailscale {

// The lines of program output: the pieces between line feeds, without a
// carriage return that stands right before a line feed. A last piece without
// a line feed is a line; a text ending in a line feed has no empty last line.
std::vector<std::string_view> split_lines(std::string_view text);

} // namespace tdw::tailscale
