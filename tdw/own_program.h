#pragma once

// Where this program lies: the file itself, not a link to it, so that tdw
// run through the link in a bin folder finds the application beside it.

#include <filesystem>
#include <optional>

namespace tdw::helper {

// This process's executable with every link resolved; none when the system
// does not say.
std::optional<std::filesystem::path> ownProgram();

} // namespace tdw::helper
