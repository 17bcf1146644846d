#include "launch/ssh_keys.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

namespace tdw::launch {
namespace {

namespace fs = std::filesystem;

fs::path account_home_dir() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
    return found->pw_dir;
  return {};
}

} // namespace

fs::path user_ssh_dir() {
  fs::path home = account_home_dir();
  return home.empty() ? fs::path() : home / ".ssh";
}

bool has_public_key(const fs::path& ssh_dir) {
  if (ssh_dir.empty()) return false;
  std::error_code ec;
  for (fs::directory_iterator it(ssh_dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    if (it->path().filename().native().ends_with(".pub") && it->is_regular_file(type_ec)) return true;
  }
  return false;
}

} // namespace tdw::launch
