/*
 * Decides whether a program can be run by checking for an executable regular file: directly for a
 * name with a slash, otherwise in each PATH folder in order.
 */
#include "launch/program_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace tdw::launch {
namespace {

bool is_executable_regular_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

} // namespace

bool is_installed(std::string_view program) {
  if (program.empty()) return false;
  if (program.find('/') != std::string_view::npos) return is_executable_regular_file(std::string(program));
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string_view dirs(path);
  while (!dirs.empty()) {
    std::size_t colon = dirs.find(':');
    std::string_view dir = dirs.substr(0, colon);
    dirs = colon == std::string_view::npos ? std::string_view{} : dirs.substr(colon + 1);
    // An empty entry in the middle of PATH, as in "/bin::/usr/bin", is looked up in ".", the
    // current folder.
    if (is_executable_regular_file((dir.empty() ? std::string(".") : std::string(dir)) + "/" + std::string(program)))
      return true;
  }
  return false;
}

} // namespace tdw::launch
