/*
 * Wraps the VNC client's session in the ViewerSession interface that the exports drive. Each
 * operation is forwarded unchanged to the shared VncSession, and the interface's copy_frame maps
 * to the session's take_frame. Building a wrapper reports an opened session to frame_pool, and
 * destroying it reports it closed. Copying is deleted so that each session_opened is matched by
 * exactly one session_closed.
 */
#include "ffi/viewer_session.h"

#include "ffi/frame_pool.h"

namespace tdw::ffi {
namespace {

class RealViewerSession final : public ViewerSession {
 public:
  // If the session pointer is moved in first and session_opened throws, no destructor runs, so
  // frame_pool never records a close for that open.
  explicit RealViewerSession(std::shared_ptr<vnc::VncSession> session) : session_(std::move(session)) {
    frame_pool::session_opened();
  }
  ~RealViewerSession() override { frame_pool::session_closed(); }
  RealViewerSession(const RealViewerSession&) = delete;
  RealViewerSession& operator=(const RealViewerSession&) = delete;

  void clipboard(const std::string& text) override { session_->clipboard(text); }
  void disconnect() override { session_->disconnect(); }
  void key(std::uint32_t keysym, bool down) override { session_->key(keysym, down); }
  void pointer(std::uint32_t x, std::uint32_t y, std::uint8_t buttons) override {
    session_->pointer(x, y, buttons);
  }
  void request_full_update() override { session_->request_full_update(); }
  void scroll(std::uint32_t x, std::uint32_t y, std::int32_t steps, bool horizontal) override {
    session_->scroll(x, y, steps, horizontal);
  }
  void send_ctrl_alt_del() override { session_->send_ctrl_alt_del(); }
  void set_desktop_size(std::uint32_t width, std::uint32_t height) override {
    session_->set_desktop_size(width, height);
  }
  void set_quality(std::uint8_t quality) override { session_->set_quality(quality); }
  vnc::VncStats stats() override { return session_->stats(); }
  // The interface's name differs from the session's here. The bool is passed through unchanged:
  // false means nothing changed since the last call.
  bool copy_frame(vnc::FrameSink& sink) override { return session_->take_frame(sink); }
  void type_text(const std::string& text) override { session_->type_text(text); }

 private:
  std::shared_ptr<vnc::VncSession> session_;
};

} // namespace

// VncSession::create runs before the wrapper exists. If it throws, session_opened is never called,
// so frame_pool's count stays as it was.
std::shared_ptr<ViewerSession> start_viewer_session(vnc::VncConfig config,
                                                    std::shared_ptr<vnc::VncDelegate> delegate) {
  return std::make_shared<RealViewerSession>(vnc::VncSession::create(std::move(config), std::move(delegate)));
}

} // namespace tdw::ffi
