#pragma once

// The user's own SSH keys, as ssh-copy-id finds them.

#include <filesystem>
#include <system_error>

namespace tdw::launch {

// ".ssh" in the home folder: $HOME, else the home folder of the user's account.
std::filesystem::path user_ssh_dir();

// Makes the folder that user_ssh_dir() names when it is missing, as ssh
// makes it: that one folder, mode 0700 (before the umask), inside a home
// folder that must exist. A folder already there (also one behind a symbolic
// link) is left as it is; anything else in its place fails with ENOTDIR, and
// no home folder at all (an empty path) with ENOENT. Returns the failure, if
// any.
std::error_code ensure_ssh_dir(const std::filesystem::path& ssh_dir);

// Whether the folder holds a public key: a file whose name ends in ".pub".
bool has_public_key(const std::filesystem::path& ssh_dir);

} // namespace tdw::launch
