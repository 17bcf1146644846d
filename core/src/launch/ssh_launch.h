#pragma once

// SSH launches: the launch script goes to the cache directory's folder
// "launch" and the chosen terminal application runs it.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "launch/engine_view.h"
#include "launch/ssh_script.h"
#include "models.h"

namespace tdw::launch {

// Scripts are removed by the next launch once they are this old (whole seconds).
inline constexpr std::chrono::seconds kScriptMaxAge{601};

// The SSH user: the first non-empty of the device's metadata, the credential
// and the live settings' default user.
std::optional<std::string> ssh_user(const EngineView& engine, const Device& device,
                                    const std::optional<ResolvedCredential>& credential);

// Writes the launch script and starts the terminal with it; a copy-key
// launch first makes ~/.ssh when it is missing (ensure_ssh_dir), and one
// that cannot be made reads "Ordner ~/.ssh nicht angelegt: " and the
// system's text. Config errors for the folders and the file, Launch errors
// for the terminal.
outcome::Launched launch_ssh(EngineView& engine, const Settings& settings, const SshLaunch& launch,
                             std::string_view device_name);

// Removes every entry of the launch folder whose modification time lies
// kScriptMaxAge or more in the past of `now`. Failures are ignored.
void purge_launch_folder(const std::filesystem::path& dir, std::filesystem::file_time_type now);

// The SSH command line for the device, for the user to copy.
std::string ssh_command(const EngineView& engine, std::string_view device_key);

} // namespace tdw::launch
