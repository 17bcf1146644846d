#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "vnc/frame_sink.h"
#include "vnc/session_types.h"

namespace tdw::vnc {

class SessionShared;
class WriterChannel;

// One built-in viewer session. Creation starts the session task on a
// session thread of the core (vnc/session_thread.h) and returns at once; it connects in the background and reports
// through the delegate. No operation waits for the network, and none fails
// but taking a frame, which can run short of memory: input and control
// operations queue one client message for the writer. Every
// operation may be called from any thread. Releasing the last reference
// closes the session like disconnect().
class VncSession {
public:
  static std::shared_ptr<VncSession> create(VncConfig config, std::shared_ptr<VncDelegate> delegate);
  ~VncSession();
  VncSession(const VncSession&) = delete;
  VncSession& operator=(const VncSession&) = delete;

  // The rectangle changed since the last call, copied once straight into
  // the sink's room; false when nothing changed. What the sink throws
  // (no memory for the frame) leaves the change for the next call.
  bool take_frame(FrameSink& sink);
  // The same as a record.
  std::optional<FrameUpdate> take_frame();
  VncStats stats();

  void pointer(std::uint32_t x, std::uint32_t y, std::uint8_t buttons);
  // Up to 20 wheel clicks at (x, y), with the buttons held at the time.
  void scroll(std::uint32_t x, std::uint32_t y, std::int32_t steps, bool horizontal);
  void key(std::uint32_t keysym, bool down);
  // A press and a release per character, without modifiers.
  void type_text(std::string_view text);
  void send_ctrl_alt_del();
  void clipboard(std::string_view text);
  void set_quality(std::uint8_t quality);
  // Clamped to 320..8192 by 200..8192.
  void set_desktop_size(std::uint32_t width, std::uint32_t height);
  void request_full_update();
  void disconnect();

private:
  VncSession(std::optional<std::string> encoding, std::shared_ptr<WriterChannel> channel,
             std::shared_ptr<SessionShared> shared);
  void queue(const std::vector<std::uint8_t>& message);

  const std::optional<std::string> encoding_;
  const std::shared_ptr<WriterChannel> channel_;
  const std::shared_ptr<SessionShared> shared_;
  std::mutex buttons_mutex_;
  std::uint8_t buttons_ = 0;
};

} // namespace tdw::vnc
