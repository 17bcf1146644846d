#pragma once

#include <filesystem>
#include <system_error>

namespace tdw::os {

// Creates the folder with any missing parents (new folders 0777 before the
// umask), makes sure that the folder itself is a real directory (not a
// symbolic link) owned by the effective user, and sets its mode to 0700.
// Returns the failure, if any.
std::error_code ensure_private_dir(const std::filesystem::path& dir);

} // namespace tdw::os
