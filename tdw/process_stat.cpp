#include "process_stat.h"

#include <charconv>
#include <string>
#include <string_view>

#include "proc_text.h"

namespace tdw::helper {
namespace {

// The number at the start of `field`; none where there is none.
template <typename Number>
std::optional<Number> number_in(std::string_view field) {
  Number value{};
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (error != std::errc() || end == field.data() || (end != field.data() + field.size() && *end != ' ')) {
    return std::nullopt;
  }
  return value;
}

std::optional<ProcessStat> stat_in(const std::string& path) {
  // Far more than the line ever takes.
  const std::optional<std::string> line = proc_text(path, 4096);
  if (!line) return std::nullopt;
  std::string_view stat = *line;
  // The program's name, in parentheses, may hold anything, ") " too: the
  // fields after it start at the state, field 3, after the last ") ".
  const std::size_t name_end = stat.rfind(") ");
  if (name_end == std::string_view::npos) return std::nullopt;
  stat.remove_prefix(name_end + 2);
  ProcessStat found;
  for (int field = 3; field < 22; ++field) {
    const std::size_t blank = stat.find(' ');
    if (blank == std::string_view::npos) return std::nullopt;
    stat.remove_prefix(blank + 1);
    if (field == 3) {
      const std::optional<pid_t> parent = number_in<pid_t>(stat);
      if (!parent) return std::nullopt;
      found.parent = *parent;
    }
  }
  const std::optional<std::uint64_t> start = number_in<std::uint64_t>(stat);
  if (!start) return std::nullopt;
  found.start = *start;
  return found;
}

} // namespace

std::optional<ProcessStat> process_stat(pid_t pid) { return stat_in("/proc/" + std::to_string(pid) + "/stat"); }

std::optional<ProcessStat> own_process_stat() { return stat_in("/proc/self/stat"); }

} // namespace tdw::helper
