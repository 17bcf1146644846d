#pragma once

// The built-in viewer session as the core API drives it: its records, its
// events, the receiver of those events and the session's operations. The VNC
// client implements VncSession and start_session; the export layer calls them.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tdw::vnc {

struct VncConfig {
  std::string host; // an IPv6 address comes without brackets
  std::uint16_t port = 0;
  std::optional<std::string> username;
  std::optional<std::string> password;
  std::uint8_t quality = 0; // 0-9 JPEG quality level, 10 and above no JPEG
  bool shared = false;
  std::optional<std::string> encoding; // forced encoding name, else automatic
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
// rows top to bottom, each pixel blue, green, red, alpha.
struct FrameUpdate {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t fb_width = 0;
  std::uint32_t fb_height = 0;
  std::vector<std::uint8_t> pixels;
  bool operator==(const FrameUpdate&) const = default;
};

namespace event {
struct Connected {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::string name;
  std::string security; // "keine", "VNC-Passwort", "Apple Remote Desktop"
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
  std::string reason;
  bool auth_failed = false;
  bool operator==(const Disconnected&) const = default;
};
} // namespace event

// The alternatives keep their declared order: the core API numbers them from 1.
using VncEvent = std::variant<event::Connected, event::Resized, event::FrameReady, event::Cursor,
                              event::Clipboard, event::Bell, event::CredentialsRequired,
                              event::Disconnected>;

// Receives a session's events, one at a time and in order, on the pool thread
// that runs the session's task; the task reads nothing further until
// on_event returns. An exception from on_event ends the session's task where
// it stands: no further event of that session follows, not even
// `disconnected`. Released when the session and both of its tasks have let go.
class VncDelegate {
 public:
  virtual ~VncDelegate() = default;
  virtual void on_event(const VncEvent& event) = 0;
};

// One viewer session. No operation fails or waits for the network. Releasing
// the last reference closes the session as disconnect does.
class VncSession {
 public:
  virtual ~VncSession() = default;

  virtual void clipboard(const std::string& text) = 0;
  virtual void disconnect() = 0;
  virtual void key(std::uint32_t keysym, bool down) = 0;
  virtual void pointer(std::uint32_t x, std::uint32_t y, std::uint8_t buttons) = 0;
  virtual void request_full_update() = 0;
  virtual void scroll(std::uint32_t x, std::uint32_t y, std::int32_t steps, bool horizontal) = 0;
  virtual void send_ctrl_alt_del() = 0;
  virtual void set_desktop_size(std::uint32_t width, std::uint32_t height) = 0;
  virtual void set_quality(std::uint8_t quality) = 0;
  virtual VncStats stats() = 0;
  virtual std::optional<FrameUpdate> take_frame() = 0;
  virtual void type_text(const std::string& text) = 0;
};

// Creates the session and starts its task on the worker pool, which begins to
// connect at once. Never fails and never waits.
std::shared_ptr<VncSession> start_session(VncConfig config, std::shared_ptr<VncDelegate> delegate);

} // namespace tdw::vnc
