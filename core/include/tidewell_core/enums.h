#pragma once

// The plain enumerations of the core API. Enumerators keep their declared
// order: the core API numbers them from 1.

#include <cstdint>

namespace tdw {

// The kind of connection to a device.
enum class ConnectKind : std::uint8_t { Ssh, Vnc, Rdp, Web, Sftp };
// Which source knows a device: the local client only, a server's API only, or both.
enum class DeviceSource : std::uint8_t { Local, Api, Both };
// The terminal application that runs SSH; Custom is the user's own command.
enum class TerminalApp : std::uint8_t { Terminal, ITerm, Ghostty, Warp, Custom };
// What opens a VNC connection: the built-in viewer, the desktop's handler, or a chosen application.
enum class VncHandler : std::uint8_t { Builtin, ScreenSharing, App };

// The kinds of a core error.
enum class ErrorKind : std::uint8_t {
  Config,
  Tailscale,
  Api,
  Unauthorized,
  Network,
  Keychain,
  Launch,
  NotFound,
  Vnc,
};

} // namespace tdw
