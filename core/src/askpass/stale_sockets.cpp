/*
 * Reads the pid out of broker socket names and deletes the sockets whose process is gone. A name
 * counts only as "askpass-", a decimal that fits an int, and ".sock".
 */
#include "askpass/stale_sockets.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

namespace tdw::askpass {

std::optional<int> socket_pid(std::string_view name) {
  constexpr std::string_view kPrefix = "askpass-";
  constexpr std::string_view kSuffix = ".sock";
  // The length test also rejects names where prefix and suffix would overlap, such as
  // "askpass-.sock" being shorter than both.
  if (name.size() < kPrefix.size() + kSuffix.size() || !name.starts_with(kPrefix) || !name.ends_with(kSuffix))
    return std::nullopt;
  std::string_view digits = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
  // from_chars takes a "-" but no "+"; a "+" is allowed only before a digit.
  if (digits.starts_with('+')) {
    // Examples: "askpass-+12.sock" gives 12, while "askpass-+.sock" and "askpass-+-12.sock" give
    // none.
    digits.remove_prefix(1);
    if (digits.empty() || digits.front() == '-' || digits.front() == '+') return std::nullopt;
  }
  int pid = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
  // Out-of-range numbers and trailing characters are rejected, as in "askpass-12a.sock".
  if (ec != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return pid;
}

void remove_stale_sockets(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return;
  // The first iteration error ends the scan quietly.
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const auto& path = it->path();
    auto pid = socket_pid(path.filename().native());
    if (!pid) continue;
    // Signal 0 only tests whether the process exists. EPERM means it exists under another user, so
    // that socket stays.
    if (::kill(*pid, 0) == 0 || errno == EPERM) continue;
    ::unlink(path.c_str());
  }
}

} // namespace tdw::askpass
