#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tdw::tailscale {

// The `tailscale` program to run: the configured path (trimmed) when it is
// set; else the first existing of the usual install locations, then the Snap
// package's command, then the first executable file named "tailscale" along
// the PATH (as a shell's `command -v tailscale` finds it). "Exists" follows
// symbolic links and accepts any kind of entry. None when nothing is found.
std::optional<std::string> locate(std::string_view configured_path);

// The first `name` in the folders of `search_path` (a PATH value, folders
// separated by ":") that is a regular file, or a link to one, which this
// process may execute. Empty and relative entries are skipped: they would
// make the result depend on the working directory.
std::optional<std::string> find_on_path(std::string_view search_path, std::string_view name);

} // namespace tdw::tailscale
