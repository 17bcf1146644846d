/*
 * Finds the helper as a regular file named tdw next to a program, or next to this process's
 * executable read from /proc/self/exe.
 */
#include "model/helper_path.h"

#include <system_error>

namespace tdw::app {

std::optional<std::string> helperBeside(const std::filesystem::path& program) {
  const auto helper = program.parent_path() / "tdw";
  std::error_code error;
  // An error reaching the path counts as no file.
  if (!std::filesystem::is_regular_file(helper, error)) return std::nullopt;
  return helper.string();
}

std::optional<std::string> ownHelper() {
  std::error_code error;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  return helperBeside(program);
}

} // namespace tdw::app
