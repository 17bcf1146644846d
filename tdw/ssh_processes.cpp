#include "ssh_processes.h"

#include <charconv>
#include <string>

#include "askpass/protocol.h"

namespace tdw::helper {
namespace {

// More processes above one than any system nests; a bound all the same,
// should the tree change while tdw climbs it.
constexpr int kMostAncestors = 4096;

bool names_ssh(std::string_view path) {
  constexpr std::string_view kReplaced = " (deleted)";
  if (path.ends_with(kReplaced)) path.remove_suffix(kReplaced.size());
  return path.ends_with("/ssh");
}

// The connect: the caller is the named process itself, and runs ssh.
bool is_the_connects_ssh(pid_t caller, const LaunchProcess& launch, const ProcessReader& processes) {
  if (caller != launch.pid) return false;
  const std::optional<ProcessStat> stat = processes.stat(caller);
  if (!stat || stat->start != launch.start || !runs_ssh(caller, processes)) return false;
  // Still tdw's parent once it was read: what was read was tdw's caller,
  // not a process that took its id over after it ended.
  return processes.own_parent() == caller;
}

// What the key copy's named process runs: its program and its words, which
// its subshells share; none where the process is not the one named, cannot
// be read or is the first process of its namespace.
struct LaunchsOwn {
  std::string program;
  std::string words;
};

std::optional<LaunchsOwn> launchs_own(const LaunchProcess& launch, const ProcessReader& processes) {
  const std::optional<ProcessStat> stat = processes.stat(launch.pid);
  if (!stat || stat->start != launch.start) return std::nullopt;
  std::optional<std::string> program = processes.program(launch.pid);
  std::optional<std::string> words = processes.command_line(launch.pid);
  // Every orphan of its namespace is handed to the first process: its line
  // of parents reaches it, whoever started it.
  const std::optional<pid_t> innermost = processes.innermost_id(launch.pid);
  if (!program || !words || !innermost || *innermost == 1) return std::nullopt;
  // Read of the named process, not of one that took its id over meanwhile.
  const std::optional<ProcessStat> again = processes.stat(launch.pid);
  if (!again || again->start != launch.start) return std::nullopt;
  return LaunchsOwn{std::move(*program), std::move(*words)};
}

bool is_the_key_copys_ssh(pid_t caller, const LaunchProcess& launch, const ProcessReader& processes) {
  if (!runs_ssh(caller, processes)) return false;
  const std::optional<LaunchsOwn> own = launchs_own(launch, processes);
  if (!own) return false;
  std::optional<ProcessStat> below = processes.stat(caller);
  for (int depth = 0; below && depth < kMostAncestors; ++depth) {
    const pid_t above = below->parent;
    if (above <= 0) return false;
    const std::optional<ProcessStat> stat = processes.stat(above);
    // A parent starts no later than its child: one that started later has
    // taken over the id of a parent that ended after tdw read its child.
    if (!stat || stat->start > below->start) return false;
    // The program first, also of the named process: an ssh between is
    // another ssh's, wherever it stands.
    const std::optional<std::string> program = processes.program(above);
    if (!program || names_ssh(*program)) return false;
    if (above == launch.pid) {
      // Still tdw's parent once its line of parents was read: they were its.
      return stat->start == launch.start && processes.own_parent() == caller;
    }
    const std::optional<std::string> words = processes.command_line(above);
    if (*program != own->program || !words || *words != own->words) return false;
    // What was read was that process's: it had not ended and left its id
    // to another one meanwhile.
    const std::optional<ProcessStat> again = processes.stat(above);
    if (!again || again->start != stat->start || again->parent != stat->parent) return false;
    below = stat;
  }
  return false;
}

} // namespace

std::optional<LaunchProcess> launch_process(std::string_view text) {
  LaunchProcess launch;
  const char* end = text.data() + text.size();
  const auto [blank, pid_error] = std::from_chars(text.data(), end, launch.pid);
  if (pid_error != std::errc() || blank == end || *blank != ' ' || launch.pid <= 0) return std::nullopt;
  const auto [last, start_error] = std::from_chars(blank + 1, end, launch.start);
  if (start_error != std::errc() || last == blank + 1) return std::nullopt;
  const std::string_view rest(last, static_cast<std::size_t>(end - last));
  if (rest.empty()) return launch;
  if (rest.size() != askpass::kKeyCopyLaunch.size() + 1 || rest.front() != ' ' ||
      rest.substr(1) != askpass::kKeyCopyLaunch) {
    return std::nullopt;
  }
  launch.kind = LaunchKind::KeyCopy;
  return launch;
}

bool runs_ssh(pid_t pid, const ProcessReader& processes) {
  const std::optional<std::string> program = processes.program(pid);
  return program && names_ssh(*program);
}

bool is_the_launchs_ssh(pid_t caller, const LaunchProcess& launch, const ProcessReader& processes) {
  return launch.kind == LaunchKind::Connect ? is_the_connects_ssh(caller, launch, processes)
                                            : is_the_key_copys_ssh(caller, launch, processes);
}

} // namespace tdw::helper
