#pragma once

// The running Tidewell's socket, as seen from outside it: where it lies,
// whether an instance listens on it, and handing it one line. A second
// launch of the application and the command-line program tdw both hand
// their URL to the running instance this way; the application's listening
// side (app/desktop/single_instance.h) reads the same line. Plain system
// calls only: tdw uses it without Qt.

#include <sys/un.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tdw::instance {

// The longest line the running instance reads, line feed excluded.
inline constexpr std::size_t kMaxLine = 8192;

// The socket's path: in $XDG_RUNTIME_DIR when that is a folder only this
// user can use, else in the user's private folder "tidewell-UID" under the
// temporary directory ($TMPDIR, else /tmp), which is made when missing.
// None when no such folder exists.
std::optional<std::string> socketPath();

// The socket address of a path, none when the path does not fit.
std::optional<sockaddr_un> socketAddress(const std::string& path);

// Whether an instance listens at the path. Never blocks: a listener whose
// queue is full counts as one.
bool someoneListens(const std::string& path);

// Hands the line (without its line feed) to the running instance; true
// when one took it.
bool forward(std::string_view line);

} // namespace tdw::instance
