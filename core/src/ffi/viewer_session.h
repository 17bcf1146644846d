#pragma once

// The viewer session as the exports drive it: the twelve operations of a
// session handle. The real one forwards to the VNC client's VncSession; tests
// put a fake in its place through the session factory.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ffi/frame_result.h"
#include "vnc/frame_sink.h"
#include "vnc/session.h"
#include "vnc/session_types.h"

namespace tdw::ffi {

class ViewerSession {
 public:
  virtual ~ViewerSession() = default;

  virtual void clipboard(const std::string& text) = 0;
  virtual void disconnect() = 0;
  virtual void key(std::uint32_t keysym, bool down) = 0;
  virtual void pointer(std::uint32_t x, std::uint32_t y, std::uint8_t buttons) = 0;
  virtual void request_full_update() = 0;
  virtual void scroll(std::uint32_t x, std::uint32_t y, std::int32_t steps, bool horizontal) = 0;
  virtual void send_ctrl_alt_del() = 0;
  virtual void set_desktop_size(std::uint32_t width, std::uint32_t height) = 0;
  virtual void set_quality(std::uint8_t quality) = 0;
  virtual vnc::VncStats stats() = 0;
  // Copies the rectangle changed since the last call straight into the
  // sink's room; false when nothing changed.
  virtual bool copy_frame(vnc::FrameSink& sink) = 0;
  // The same, encoded for the interface; without memory for the frame, the
  // CoreError of FrameResult::pixels_for.
  FrameResult take_frame() {
    FrameResult result;
    copy_frame(result);
    return result;
  }
  virtual void type_text(const std::string& text) = 0;
};

// Starts a real session (its task connects at once) behind the interface.
std::shared_ptr<ViewerSession> start_viewer_session(vnc::VncConfig config,
                                                    std::shared_ptr<vnc::VncDelegate> delegate);

} // namespace tdw::ffi
