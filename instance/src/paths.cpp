/*
 * Works out where the lock file and the socket live. The configuration folder comes from
 * $XDG_CONFIG_HOME, else from $HOME/.config, and is made absolute and normalised, with the
 * application's folder under it. The lock file sits in that folder. The socket's name carries
 * socket_folders::digest of the lock path, so each lock path gets a socket name of its own.
 */
#include "instance/paths.h"

#include <cstdlib>
#include <filesystem>

#include "socket_folders/socket_folders.h"

namespace tdw::instance {
namespace {

constexpr const char* kFolderName = "Tidewell";
constexpr const char* kLockName = "instance.lock";

std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  // An empty variable counts as unset, so an empty XDG_CONFIG_HOME falls through to HOME.
  if (value == nullptr || value[0] == '\0') return std::nullopt;
  return std::string(value);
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
  // A base that cannot be made absolute, for example when the working folder cannot be read, gives
  // no folder at all.
  if (error) return std::nullopt;
  return (absolute.lexically_normal() / kFolderName).string();
}

std::optional<std::string> lockPath() {
  const auto folder = configFolder();
  if (!folder) return std::nullopt;
  return (std::filesystem::path(*folder) / kLockName).string();
}

std::optional<std::string> socketPathFor(const std::string& lock_path) {
  return socket_folders::privateSocketPath("app.tidewell.Tidewell-" + socket_folders::digest(lock_path) + ".sock");
}

} // namespace tdw::instance
