#pragma once

// The commands with which a new device joins a Headscale server.

#include <string_view>

#include "models.h"

namespace tdw {

// Install script fetched by the Linux command.
inline constexpr std::string_view kTailscaleInstallScript = "https://tailscale.com/install.sh";
// Latest stable 64-bit x86 MSI package, installed by the Windows command.
inline constexpr std::string_view kTailscaleWindowsInstaller =
    "https://pkgs.tailscale.com/stable/tailscale-setup-latest-amd64.msi";

// The four commands for the server URL and auth key. Both come from outside
// and end up in lines that the user runs, one of them with sudo: each
// argument that carries them is quoted for its shell (POSIX shell, or
// PowerShell for the Windows line) unless it holds only characters that need
// no quoting, so ordinary URLs and keys appear unchanged.
JoinCommands build_join_commands(std::string_view server_url, std::string_view auth_key);

// One PowerShell argument: unchanged when it consists only of ASCII letters,
// digits and "-_./:=", else a single-quoted literal with every "'" doubled.
std::string powershell_quote(std::string_view word);

} // namespace tdw
