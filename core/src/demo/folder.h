#pragma once

// The demo folder: demo mode's configuration directory, emptied at each start.

#include <filesystem>

namespace tdw::demo {

// "$XDG_RUNTIME_DIR/tidewell-demo" when XDG_RUNTIME_DIR holds an absolute
// path, else the temporary directory with "tidewell-demo-" and the user id.
std::filesystem::path folder_path();

// Makes `folder` an empty folder of this user with mode 0700: creates it (and
// its missing parents) or, when it exists, checks without following links
// that it is a directory owned by this user with mode 0700 and removes
// everything in it. A folder that fails the check is refused, since another
// user may have planted it. Throws CoreError (Config).
void prepare_folder(const std::filesystem::path& folder);

// prepare_folder(folder_path()); returns the folder.
std::filesystem::path prepare_folder();

} // namespace tdw::demo
