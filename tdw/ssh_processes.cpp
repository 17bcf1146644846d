#include "ssh_processes.h"

#include <limits.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <string>

namespace tdw::helper {
namespace {

// More processes above one than any system nests; a bound all the same,
// should the tree change while tdw climbs it.
constexpr int kMostAncestors = 4096;

class ProcessesInProc final : public ProcessReader {
 public:
  std::optional<ProcessStat> stat(pid_t pid) const override { return process_stat(pid); }

  std::optional<std::string> program(pid_t pid) const override {
    const std::string exe = "/proc/" + std::to_string(pid) + "/exe";
    std::array<char, PATH_MAX> target{};
    const ssize_t length = ::readlink(exe.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) return std::nullopt;
    return std::string(target.data(), static_cast<std::size_t>(length));
  }

  pid_t own_parent() const override { return ::getppid(); }
};

bool names_ssh(std::string_view path) {
  constexpr std::string_view kReplaced = " (deleted)";
  if (path.ends_with(kReplaced)) path.remove_suffix(kReplaced.size());
  return path.ends_with("/ssh");
}

} // namespace

const ProcessReader& processes_in_proc() {
  static const ProcessesInProc kernel;
  return kernel;
}

std::optional<LaunchProcess> launch_process(std::string_view text) {
  LaunchProcess launch;
  const char* end = text.data() + text.size();
  const auto [blank, pid_error] = std::from_chars(text.data(), end, launch.pid);
  if (pid_error != std::errc() || blank == end || *blank != ' ' || launch.pid <= 0) return std::nullopt;
  const auto [last, start_error] = std::from_chars(blank + 1, end, launch.start);
  if (start_error != std::errc() || last != end || last == blank + 1) return std::nullopt;
  return launch;
}

bool runs_ssh(pid_t pid, const ProcessReader& processes) {
  const std::optional<std::string> program = processes.program(pid);
  return program && names_ssh(*program);
}

bool is_the_launchs_ssh(pid_t caller, const LaunchProcess& launch, const ProcessReader& processes) {
  // Every orphan of its namespace is handed to process 1: its line of
  // parents reaches it, whoever started it.
  if (launch.pid == 1 || !runs_ssh(caller, processes)) return false;
  std::optional<ProcessStat> below = processes.stat(caller);
  for (int depth = 0; below && depth < kMostAncestors; ++depth) {
    const pid_t above = below->parent;
    if (above <= 0) return false;
    const std::optional<ProcessStat> stat = processes.stat(above);
    // A parent starts no later than its child: one that started later has
    // taken over the id of a parent that ended after tdw read its child.
    if (!stat || stat->start > below->start) return false;
    if (above == launch.pid) {
      // Still tdw's parent once its line of parents was read: they were its.
      return stat->start == launch.start && processes.own_parent() == caller;
    }
    const std::optional<std::string> program = processes.program(above);
    if (!program || names_ssh(*program)) return false;
    // The program read was that process's: it had not ended and left its
    // id to another one meanwhile.
    const std::optional<ProcessStat> again = processes.stat(above);
    if (!again || again->start != stat->start || again->parent != stat->parent) return false;
    below = stat;
  }
  return false;
}

} // namespace tdw::helper
