#pragma once

// The configuration store: the one AppConfig of the process, read from
// config.json in the configuration directory once at start and written back
// whole after every change.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "models.h"

namespace tdw {

// One secret kept in the keychain, described without the secret; its key in
// AppConfig::credentials is the keychain account name.
struct CredentialIndexEntry {
  CredentialScope scope;
  ConnectKind kind = ConnectKind::Ssh;
  std::string username;
  bool operator==(const CredentialIndexEntry&) const = default;
};

struct AppConfig {
  std::uint32_t version = 1;
  bool onboarded = false;
  std::vector<ServerProfile> servers;
  Settings settings;
  // Both maps list their keys in byte order of the UTF-8 text.
  std::map<std::string, DeviceMeta, std::less<>> devices;
  std::map<std::string, CredentialIndexEntry, std::less<>> credentials;

  bool operator==(const AppConfig&) const = default;

  // The configuration in `dir`/config.json; the new configuration (this
  // record's defaults) when the file does not exist. Throws CoreError (Config)
  // with the system's text when the file cannot be read, and "JSON: {}" with
  // the reader's text when it does not read as a configuration.
  static AppConfig load(const std::filesystem::path& dir);

  // Replace `dir`/config.json with `config` (without devices whose metadata is
  // the default, every has_api_key written false) through a temporary file of
  // its own and a rename, flushed to storage before and after the rename
  // (os::replace_file). Saves of one process are serialised. An
  // existing config.json that does not read as a configuration is left alone
  // and the save fails with the error that loading it gives. Throws CoreError
  // (Config); a failed system call reads "Einstellungen nicht gespeichert: "
  // and the system's text.
  static void save(const AppConfig& config, const std::filesystem::path& dir);
};

} // namespace tdw
