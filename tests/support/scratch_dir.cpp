#include "support/scratch_dir.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace tdw::test {

ScratchDir::ScratchDir() {
  std::string pattern = "/tmp/tdw-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // Folders a test made private to its user must still go.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
  std::filesystem::remove_all(path_, ec);
}

} // namespace tdw::test
