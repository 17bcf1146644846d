/*
 * Chooses the folder and path of this process's broker socket. It first tries the configuration
 * directory's folder "run". Otherwise it uses a folder named after a digest of the configuration
 * directory's absolute, normalized path.
 */
#include "askpass/socket_place.h"

#include <unistd.h>

#include <string>
#include <system_error>

#include "socket_folders/socket_folders.h"

namespace tdw::askpass {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kRuntimeFolderPrefix = "tidewell-askpass-";

// One configuration directory, however it was spelled, names one folder.
std::string absolute_text(const fs::path& dir) {
  // If fs::absolute fails, the given path is used. Example: "/a/./b/" normalizes to "/a/b/", whose
  // filename is empty, so it becomes "/a/b" and gets the same digest as "/a/b". The root "/" has
  // no relative path and stays as it is.
  std::error_code ec;
  fs::path absolute = fs::absolute(dir, ec);
  if (ec) absolute = dir;
  absolute = absolute.lexically_normal();
  if (!absolute.has_filename() && absolute.has_relative_path()) absolute = absolute.parent_path();
  return absolute.native();
}

} // namespace

std::optional<SocketPlace> socket_place(const fs::path& config_dir) {
  // The pid in the name keeps processes apart and lets remove_stale_sockets tell whose socket a
  // file is.
  const std::string name = "askpass-" + std::to_string(::getpid()) + ".sock";
  const fs::path run_dir = config_dir / "run";
  if (socket_folders::fitsSocketAddress((run_dir / name).native())) return SocketPlace{run_dir, run_dir / name};

  const std::string own_folder = std::string(kRuntimeFolderPrefix) + socket_folders::digest(absolute_text(config_dir));
  const auto path = socket_folders::privateSocketPath(own_folder + "/" + name);
  // None when no private runtime folder can hold the whole path.
  if (!path) return std::nullopt;
  const fs::path socket(*path);
  return SocketPlace{socket.parent_path(), socket};
}

} // namespace tdw::askpass
