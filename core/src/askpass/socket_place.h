#pragma once

// Where the password broker's socket goes for a configuration. A socket's
// path must fit a socket address (107 bytes): the configuration directory's
// folder "run" is the place, and a configuration directory too deep for it
// gets a folder of its own in the user's private runtime folder.

#include <filesystem>
#include <optional>

namespace tdw::askpass {

// The folder that holds the broker's socket, and the socket's path in it.
struct SocketPlace {
  std::filesystem::path folder;
  std::filesystem::path socket;
};

// The socket "askpass-{pid}.sock" of this process in the folder "run" of the
// configuration directory when its path fits there; else in the
// configuration's own folder "tidewell-askpass-{digest}" (the digest of the
// configuration directory's absolute path) below the first private runtime
// folder in which the whole path fits (socket_folders::privateSocketPath).
// None when no folder fits. The folder is not made here.
std::optional<SocketPlace> socket_place(const std::filesystem::path& config_dir);

} // namespace tdw::askpass
