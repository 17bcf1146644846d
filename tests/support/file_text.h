#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace tdw::test {

// Everything the file holds now; empty when it cannot be read.
inline std::string file_text(const std::filesystem::path& path) {
  std::stringstream text;
  text << std::ifstream(path, std::ios::binary).rdbuf();
  return text.str();
}

} // namespace tdw::test
