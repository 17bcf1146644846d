/*
 * Finds the user's .ssh folder, creates it when it is missing and looks in it for public keys. An
 * empty path stands for no home folder, and each function treats it as a failure.
 */
#include "launch/ssh_keys.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
  // When sysconf gives no size, 16384 bytes are used for the passwd entry's strings.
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

std::error_code ensure_ssh_dir(const fs::path& ssh_dir) {
  if (ssh_dir.empty()) return {ENOENT, std::system_category()};
  // Only this one folder is made; an existing path is then checked with stat, which follows a
  // symbolic link.
  if (::mkdir(ssh_dir.c_str(), S_IRWXU) == 0) return {};
  if (const int err = errno; err != EEXIST) return {err, std::system_category()};
  struct stat st {};
  if (::stat(ssh_dir.c_str(), &st) != 0) return {errno, std::system_category()};
  if (!S_ISDIR(st.st_mode)) return {ENOTDIR, std::system_category()};
  return {};
}

bool has_public_key(const fs::path& ssh_dir) {
  if (ssh_dir.empty()) return false;
  std::error_code ec;
  // An error opening or reading the folder ends the search with false.
  for (fs::directory_iterator it(ssh_dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    if (it->path().filename().native().ends_with(".pub") && it->is_regular_file(type_ec)) return true;
  }
  return false;
}

} // namespace tdw::launch
