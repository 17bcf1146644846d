#pragma once

// Where the application finds its SSH password helper: the program `tdw` in
// the folder of the application's own executable.

#include <filesystem>
#include <optional>
#include <string>

namespace tdw::app {

// The path of `tdw` beside `program` when a file is there, else none.
std::optional<std::string> helperBeside(const std::filesystem::path& program);

// helperBeside for this process's own executable.
std::optional<std::string> ownHelper();

} // namespace tdw::app
