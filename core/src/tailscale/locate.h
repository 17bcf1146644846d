#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tdw::tailscale {

// The `tailscale` program to run: the configured path (trimmed) when it is
// set, else the first existing of the usual install locations. "Exists" follows
// symbolic links and accepts any kind of entry. None when nothing is found.
std::optional<std::string> locate(std::string_view configured_path);

} // namespace tdw::tailscale
