#include "instance/paths.h"

#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace tdw::instance {
namespace {

constexpr const char* kFolderName = "Tidewell";
constexpr const char* kLockName = "instance.lock";

std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] == '\0') return std::nullopt;
  return std::string(value);
}

// A folder only this user can use: owned by us, a real directory, mode 0700.
bool isPrivateFolder(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

// FNV-1a: a short, stable name for a path.
std::string digest(const std::string& text) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return hex;
}

} // namespace

std::optional<std::string> configFolder() {
  // As Qt reads it: a relative $XDG_CONFIG_HOME is taken from the working
  // folder, as the application's settings are.
  std::filesystem::path base;
  if (const auto config = variable("XDG_CONFIG_HOME")) {
    base = *config;
  } else if (const auto home = variable("HOME")) {
    base = std::filesystem::path(*home) / ".config";
  } else {
    return std::nullopt;
  }
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(base, error);
  if (error) return std::nullopt;
  return (absolute.lexically_normal() / kFolderName).string();
}

std::optional<std::string> lockPath() {
  const auto folder = configFolder();
  if (!folder) return std::nullopt;
  return (std::filesystem::path(*folder) / kLockName).string();
}

std::optional<std::string> socketPathFor(const std::string& lock_path) {
  const std::string name = "app.tidewell.Tidewell-" + digest(lock_path) + ".sock";
  const std::string uid = std::to_string(::getuid());
  const auto fits = [](const std::string& path) { return path.size() < sizeof(sockaddr_un{}.sun_path); };
  const auto runtime = variable("XDG_RUNTIME_DIR");
  for (const std::string& folder : {runtime.value_or(""), "/run/user/" + uid}) {
    if (folder.empty() || !isPrivateFolder(folder)) continue;
    const std::string path = (std::filesystem::path(folder) / name).string();
    if (fits(path)) return path;
  }
  const std::string shared = "/tmp/tidewell-" + uid;
  ::mkdir(shared.c_str(), 0700);
  const std::string path = shared + "/" + name;
  if (isPrivateFolder(shared) && fits(path)) return path;
  return std::nullopt;
}

} // namespace tdw::instance
