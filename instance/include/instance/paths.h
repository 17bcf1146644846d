#pragma once

// Where a configuration's running instance is found: the lock file that
// decides which start runs lies with the configuration it guards, so every
// start for one configuration finds it, whatever its runtime or temporary
// folder; the socket lies in a runtime folder of the user's, and its holder
// writes where into the lock file (lock.h).

#include <optional>
#include <string>

namespace tdw::instance {

// The folder the application keeps its configuration in, as Qt's
// configuration location gives it: $XDG_CONFIG_HOME/Tidewell, else
// $HOME/.config/Tidewell (the settings file Tidewell.conf and the core's
// config.json lie there). None when neither variable is set.
std::optional<std::string> configFolder();

// The instance lock of this configuration: "instance.lock" in its folder.
std::optional<std::string> lockPath();

// Where the holder of a lock listens: the first folder of $XDG_RUNTIME_DIR,
// /run/user/UID and /tmp/tidewell-UID (made when missing) that only this
// user can use and in which the socket's path fits a socket address. The
// file's name carries a digest of the lock's path, so that two
// configurations of one user never share a socket. None when no folder
// fits.
std::optional<std::string> socketPathFor(const std::string& lock_path);

} // namespace tdw::instance
