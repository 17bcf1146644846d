#pragma once

// The records of a built-in viewer session: its configuration, statistics,
// frame hand-over and events.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tidewell/frame_pixels.h"
#include "tidewell/hash.h"

namespace tdw::bindings {

struct VncConfig {
  std::string host;
  std::uint16_t port = 0;
  std::optional<std::string> username;
  std::optional<std::string> password;
  std::uint8_t quality = 0;
  bool shared = false;
  std::optional<std::string> encoding; // absent lets the core choose
  bool operator==(const VncConfig&) const = default;
};

struct VncStats {
  std::string encoding;
  double updates_per_sec = 0;
  double kbit_per_sec = 0;
  std::uint64_t total_bytes = 0;
  double latency_ms = 0;
  bool operator==(const VncStats&) const = default;
};

// The rectangle changed since the last take_frame: width * height * 4 bytes,
// rows top to bottom, each pixel blue, green, red, alpha. The pixels stay in
// the core's buffer, which they own (see FramePixels).
struct FrameUpdate {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t fb_width = 0;
  std::uint32_t fb_height = 0;
  FramePixels pixels;
  bool operator==(const FrameUpdate&) const = default;
};

namespace event {
struct Connected {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::string name;
  std::string security;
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
  std::string reason; // German
  bool auth_failed = false;
  bool operator==(const Disconnected&) const = default;
};
} // namespace event

// One event of a session. The alternatives keep their declared order.
using VncEvent = std::variant<event::Connected, event::Resized, event::FrameReady, event::Cursor,
                              event::Clipboard, event::Bell, event::CredentialsRequired,
                              event::Disconnected>;

} // namespace tdw::bindings

TDW_BINDINGS_HASHABLE(tdw::bindings::VncConfig)
TDW_BINDINGS_HASHABLE(tdw::bindings::VncStats)
TDW_BINDINGS_HASHABLE(tdw::bindings::FrameUpdate)
TDW_BINDINGS_HASHABLE(tdw::bindings::event::Connected)
TDW_BINDINGS_HASHABLE(tdw::bindings::event::Resized)
TDW_BINDINGS_HASHABLE(tdw::bindings::event::FrameReady)
TDW_BINDINGS_HASHABLE(tdw::bindings::event::Cursor)
TDW_BINDINGS_HASHABLE(tdw::bindings::event::Clipboard)
TDW_BINDINGS_HASHABLE(tdw::bindings::event::Bell)
TDW_BINDINGS_HASHABLE(tdw::bindings::event::CredentialsRequired)
TDW_BINDINGS_HASHABLE(tdw::bindings::event::Disconnected)
