#include "ssh_processes.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <array>
#include <string>
#include <string_view>

#include "owned_fd.h"
#include "process_stat.h"

namespace tdw::helper {
namespace {

// More processes above one than any system nests; a bound all the same,
// should the tree change while tdw climbs it.
constexpr int kMostAncestors = 4096;

// The kernel's name of the process (/proc/PID/comm), without its line feed.
std::string name_of(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/comm";
  const OwnedFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file) return {};
  std::array<char, 64> bytes{};
  const ssize_t n = ::read(file.get(), bytes.data(), bytes.size());
  std::string_view name(bytes.data(), n > 0 ? static_cast<std::size_t>(n) : 0);
  if (name.ends_with('\n')) name.remove_suffix(1);
  return std::string(name);
}

// The program file of `pid` (links resolved); none where it cannot be read.
bool program_of(pid_t pid, std::string& path) {
  const std::string exe = "/proc/" + std::to_string(pid) + "/exe";
  std::array<char, PATH_MAX> target{};
  const ssize_t length = ::readlink(exe.c_str(), target.data(), target.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) return false;
  path.assign(target.data(), static_cast<std::size_t>(length));
  return true;
}

bool names_ssh(std::string_view path) {
  constexpr std::string_view kReplaced = " (deleted)";
  if (path.ends_with(kReplaced)) path.remove_suffix(kReplaced.size());
  return path.ends_with("/ssh");
}

} // namespace

bool runs_ssh(pid_t pid) {
  std::string path;
  return program_of(pid, path) && names_ssh(path);
}

bool started_by_another_ssh(pid_t caller) {
  std::optional<ProcessStat> stat = process_stat(caller);
  for (int depth = 0; stat && stat->parent > 1 && depth < kMostAncestors; ++depth) {
    const pid_t above = stat->parent;
    std::string path;
    if (program_of(above, path) ? names_ssh(path) : name_of(above) == "ssh") return true;
    stat = process_stat(above);
  }
  return false;
}

} // namespace tdw::helper
