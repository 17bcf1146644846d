#include "launch/ssh_launch.h"
#include "utf8.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "error.h"
#include "launch/launcher.h"
#include "launch/ssh_keys.h"
#include "launch/target.h"
#include "launch/terminal.h"
#include "launch/text.h"
#include "os/private_dir.h"
#include "os/random_id.h"

namespace tdw::launch {
namespace {

namespace fs = std::filesystem;

// Creates or replaces the script file with mode 0700. A script whose mode
// cannot be set stays for a later purge.
void write_script(const fs::path& path, std::string_view text) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, S_IRWXU);
  if (fd < 0) throw CoreError::from_errno(errno);
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      ::unlink(path.c_str());
      throw CoreError::from_errno(err);
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  int err = ::fchmod(fd, S_IRWXU) == 0 ? 0 : errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) throw CoreError::from_errno(err);
}

} // namespace

std::optional<std::string> ssh_user(const EngineView& engine, const Device& device,
                                    const std::optional<ResolvedCredential>& credential) {
  if (device.meta.ssh_user && !device.meta.ssh_user->empty()) return device.meta.ssh_user;
  if (credential && !credential->credential.username.empty()) return credential->credential.username;
  std::string fallback = engine.ssh_default_user();
  if (!fallback.empty()) return fallback;
  return std::nullopt;
}

void purge_launch_folder(const fs::path& dir, fs::file_time_type now) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code entry_ec;
    auto modified = fs::last_write_time(it->path(), entry_ec);
    if (entry_ec) continue;
    if (std::chrono::duration_cast<std::chrono::seconds>(now - modified) >= kScriptMaxAge) {
      ::unlink(it->path().c_str());
    }
  }
}

outcome::Launched launch_ssh(EngineView& engine, const Settings& settings, const SshLaunch& launch,
                             std::string_view device_name) {
  // Found before anything is written, so that no script is left behind.
  if (settings.terminal == TerminalApp::Custom && custom_terminal_command(settings).empty()) {
    throw CoreError::launch("Kein eigener Terminal-Befehl hinterlegt (Einstellungen › Verbindungen)");
  }
  // ssh-copy-id keeps its temporary files in ~/.ssh and stops with an
  // English mktemp error when the folder is missing, as it is for a user
  // whose key lives only in the agent. Made here, before anything is
  // written or started, so that a folder that cannot be made is told in
  // German and no terminal opens.
  if (launch.copy_key) {
    if (auto ec = ensure_ssh_dir(user_ssh_dir())) {
      throw CoreError::config("Ordner ~/.ssh nicht angelegt: " + CoreError::from_io_error(ec).detail());
    }
  }
  std::string script = ssh_script(settings, launch);

  const fs::path dir = engine.cache_dir() / "launch";
  if (auto ec = os::ensure_private_dir(dir)) throw CoreError::from_io_error(ec);
  purge_launch_folder(dir, fs::file_time_type::clock::now());

  const fs::path path = dir / ("ssh-" + os::uuid_v4_hex().substr(0, 12) + ".command");
  write_script(path, script);
  const std::string script_path = util::utf8_lossy(path.native());

  TerminalStart terminal = terminal_start(settings, script_path);
  if (!terminal.program || !engine.launcher().start(*terminal.program).ok()) {
    ::unlink(path.c_str());
    throw CoreError::launch(terminal.app_name + " konnte nicht gestartet werden. Ist die App installiert?");
  }
  return outcome::Launched{"SSH zu " + std::string(device_name) + " in " + terminal.app_name + " geöffnet"};
}

std::string ssh_command(const EngineView& engine, std::string_view device_key) {
  Device device = engine.device(device_key);
  Settings settings = engine.settings();
  auto address = device_address(device);
  if (!address) throw CoreError::not_found("Keine Adresse");
  require_safe_host(*address);

  SshLaunch launch;
  launch.host = *address;
  launch.user = ssh_user(engine, device, std::nullopt);
  if (launch.user) require_safe_user(*launch.user);
  launch.port = device.meta.ssh_port.value_or(22);
  return "ssh " + join_quoted(ssh_args(settings, launch));
}

} // namespace tdw::launch
