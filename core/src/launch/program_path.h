#pragma once

#include <string_view>

namespace tdw::launch {

// Whether the program can be run: a name with a slash names an executable
// file itself; any other name is looked up in PATH, as a shell would.
bool is_installed(std::string_view program);

} // namespace tdw::launch
