#include "ssh_processes.h"

#include <limits.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <string>

#include "process_stat.h"

namespace tdw::helper {
namespace {

// More processes above one than any system nests; a bound all the same,
// should the tree change while tdw climbs it.
constexpr int kMostAncestors = 4096;

// The program file of `pid` (links resolved); false where it cannot be read.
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

std::optional<LaunchProcess> launch_process(std::string_view text) {
  LaunchProcess launch;
  const char* end = text.data() + text.size();
  const auto [blank, pid_error] = std::from_chars(text.data(), end, launch.pid);
  if (pid_error != std::errc() || blank == end || *blank != ' ' || launch.pid <= 1) return std::nullopt;
  const auto [last, start_error] = std::from_chars(blank + 1, end, launch.start);
  if (start_error != std::errc() || last != end || last == blank + 1) return std::nullopt;
  return launch;
}

bool runs_ssh(pid_t pid) {
  std::string path;
  return program_of(pid, path) && names_ssh(path);
}

bool is_the_launchs_ssh(pid_t caller, const LaunchProcess& launch) {
  if (!runs_ssh(caller)) return false;
  std::optional<ProcessStat> below = process_stat(caller);
  for (int depth = 0; below && depth < kMostAncestors; ++depth) {
    const pid_t above = below->parent;
    if (above <= 0) return false;
    const std::optional<ProcessStat> stat = process_stat(above);
    // A parent starts no later than its child: one that started later has
    // taken over the id of a parent that ended after tdw read its child.
    if (!stat || stat->start > below->start) return false;
    if (above == launch.pid) return stat->start == launch.start;
    std::string path;
    if (!program_of(above, path) || names_ssh(path)) return false;
    // The program read was that process's: it had not ended and left its
    // id to another one meanwhile.
    const std::optional<ProcessStat> again = process_stat(above);
    if (!again || again->start != stat->start || again->parent != stat->parent) return false;
    below = stat;
  }
  return false;
}

} // namespace tdw::helper
