/*
 * Builds the lines that join a new device to a Headscale server on Linux, macOS and Windows. The
 * URL and auth key go into flags that are quoted for a POSIX shell on the Unix lines and for
 * PowerShell on the Windows line. Core::join_commands looks up the server's stored URL by id.
 */
#include "engine/join_commands.h"

#include <algorithm>
#include <string>

#include "engine/core.h"
#include "error.h"
#include "util.h"

namespace tdw {
namespace {

// The set of characters that PowerShell takes literally in an unquoted argument.
bool plain_powershell_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("-_./:=").find(c) != std::string_view::npos;
}

} // namespace

std::string powershell_quote(std::string_view word) {
  // An empty word is quoted as two quotes instead of vanishing; "it's" becomes 'it''s'.
  if (!word.empty() && std::all_of(word.begin(), word.end(), plain_powershell_char)) return std::string(word);
  std::string out = "'";
  for (char c : word) {
    if (c == '\'') out += '\'';
    out += c;
  }
  out += '\'';
  return out;
}

JoinCommands build_join_commands(std::string_view server_url, std::string_view auth_key) {
  const std::string login = "--login-server=" + std::string(server_url);
  const std::string key = "--authkey=" + std::string(auth_key);
  const std::string sh_args = util::shell_quote(login) + " " + util::shell_quote(key);

  JoinCommands commands;
  commands.tailscale_up = "tailscale up " + sh_args;
  // sudo applies only to tailscale up, after the install script has run.
  commands.linux = "curl -fsSL " + std::string(kTailscaleInstallScript) + " | sh && sudo " + commands.tailscale_up;
  commands.macos = "/Applications/Tailscale.app/Contents/MacOS/Tailscale up " + sh_args;
  commands.windows = "msiexec /i " + std::string(kTailscaleWindowsInstaller) +
                     " /quiet; Start-Sleep 5; & \"$env:ProgramFiles\\Tailscale\\tailscale.exe\" up " +
                     powershell_quote(login) + " " + powershell_quote(key) + " --unattended";
  return commands;
}

// Throws NotFound for an unknown server id.
JoinCommands Core::join_commands(const std::string& server_id, const std::string& auth_key) {
  auto url = inner_->config.read([&](const AppConfig& c) -> std::optional<std::string> {
    auto it = std::find_if(c.servers.begin(), c.servers.end(),
                           [&](const ServerProfile& s) { return s.id == server_id; });
    if (it == c.servers.end()) return std::nullopt;
    return it->url;
  });
  if (!url) throw CoreError::not_found("Server " + server_id);
  return build_join_commands(*url, auth_key);
}

} // namespace tdw
