#pragma once

// The records of a built-in viewer session: its configuration, statistics,
// frame hand-over and events. Plain values; fields in declared order, which
// is also their order on the wire.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tdw::vnc {

// What the viewer asks for when it opens a session. The session task keeps
// its own copy; nothing here changes after creation.
struct VncConfig {
  std::string host;  // name or address; an IPv6 address comes without brackets
  std::uint16_t port = 5900;
  std::optional<std::string> username;  // present when given and not empty
  std::optional<std::string> password;
  std::uint8_t quality = 10;            // 0..9: JPEG quality level; 10 and above: no JPEG
  bool shared = true;                   // ClientInit shared flag
  std::optional<std::string> encoding;  // "raw", "zrle", "tight", "hextile"; else automatic

  bool operator==(const VncConfig&) const = default;
};

struct VncStats {
  std::string encoding;        // last pixel encoding that was not CopyRect, empty before
  double updates_per_sec = 0;  // updates of the last 2 seconds, halved
  double kbit_per_sec = 0;     // over the last 3 seconds of samples
  std::uint64_t total_bytes = 0;
  double latency_ms = 0;       // smoothed request-to-update time

  bool operator==(const VncStats&) const = default;
};

// The part of the framebuffer that changed since the last take_frame. Each
// side keeps the pixels in its own storage: the core in a byte vector, the
// bindings in the buffer the core handed over (FramePixels).
template <class Pixels>
struct BasicFrameUpdate {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t fb_width = 0;
  std::uint32_t fb_height = 0;
  Pixels pixels;  // width * height * 4 bytes, rows top to bottom: blue, green, red, alpha

  bool operator==(const BasicFrameUpdate&) const = default;
};

using FrameUpdate = BasicFrameUpdate<std::vector<std::uint8_t>>;

namespace events {

struct Connected {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::string name;
  std::string security;  // "keine", "VNC-Passwort" or "Apple Remote Desktop"
  bool operator==(const Connected&) const = default;
};

struct Resized {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const Resized&) const = default;
};

struct FrameReady {
  bool operator==(const FrameReady&) const = default;
};

// width * height pixels of red, green, blue, alpha; 0 by 0 for an empty cursor.
struct Cursor {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t hotspot_x = 0;
  std::uint32_t hotspot_y = 0;
  std::vector<std::uint8_t> rgba;
  bool operator==(const Cursor&) const = default;
};

struct Clipboard {
  std::string text;
  bool operator==(const Clipboard&) const = default;
};

struct Bell {
  bool operator==(const Bell&) const = default;
};

struct CredentialsRequired {
  bool needs_username = false;
  std::string message;
  bool operator==(const CredentialsRequired&) const = default;
};

struct Disconnected {
  std::string reason;  // German
  bool auth_failed = false;
  bool operator==(const Disconnected&) const = default;
};

// The server turns this computer away for a while after too many connections
// that never logged in (TigerVNC's blacklist); the session's disconnected
// event follows. A later attempt, after a wait, can succeed.
struct Blocked {
  bool operator==(const Blocked&) const = default;
};

} // namespace events

// Everything a session tells its viewer. The order of the alternatives is
// part of the core API (connected is 1, disconnected is 8, blocked is 9);
// new ones only ever come at the end.
using VncEvent = std::variant<events::Connected, events::Resized, events::FrameReady, events::Cursor,
                              events::Clipboard, events::Bell, events::CredentialsRequired,
                              events::Disconnected, events::Blocked>;

} // namespace tdw::vnc
