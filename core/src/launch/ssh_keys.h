#pragma once

// The user's own SSH keys, as ssh-copy-id finds them.

#include <filesystem>

namespace tdw::launch {

// ".ssh" in the home folder: $HOME, else the home folder of the user's account.
std::filesystem::path user_ssh_dir();

// Whether the folder holds a public key: a file whose name ends in ".pub".
bool has_public_key(const std::filesystem::path& ssh_dir);

} // namespace tdw::launch
