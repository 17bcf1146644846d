#pragma once

#include <filesystem>

namespace tdw::test {

// A fresh folder under /tmp, removed with everything in it at destruction.
// Paths stay short enough for Unix socket addresses.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

} // namespace tdw::test
