#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "vnc/fb.h"
#include "vnc/reader.h"
#include "vnc/rect_target.h"
#include "vnc/session_stats.h"
#include "vnc/session_thread.h"
#include "vnc/session_types.h"
#include "vnc/stop_signal.h"
#include "vnc/strand.h"

namespace tdw::vnc {

// The state one session shares between its owner (the VncSession, any
// thread), its session task and its writer coroutine (both on the strand, on
// the session's own thread).
// Each mutex guards only its own value and is never held together with
// another one, nor while an event is delivered.
class SessionShared : public RectTarget {
public:
  explicit SessionShared(std::shared_ptr<VncDelegate> delegate);

  const Strand& strand() const { return strand_; }
  const std::shared_ptr<ReceivedCounter>& received() const { return received_; }
  StopSignal& stop() { return *stop_; }

  // Hands the event to the delegate unless the session is closed.
  void deliver(VncEvent event);
  // Hands the event to the delegate whatever the state.
  void deliver_always(VncEvent event);

  std::atomic<bool> closed{false};
  std::atomic<bool> frame_pending{false};

  // Statistics under their mutex.
  template <typename F>
  auto with_stats(F&& f) {
    std::lock_guard lock(stats_mutex_);
    return f(stats_);
  }
  // The framebuffer's size, read under its mutex.
  std::pair<std::uint32_t, std::uint32_t> framebuffer_size();
  std::uint32_t screen_id();

  // RectTarget
  LockedFramebuffer lock_framebuffer() override;
  void resize(std::uint32_t width, std::uint32_t height) override;
  void cursor(CursorShape shape) override;
  void set_encoding_name(std::string_view name) override;
  void set_screen_id(std::uint32_t id) override;

private:
  SessionThread thread_;
  Strand strand_;
  std::shared_ptr<ReceivedCounter> received_ = std::make_shared<ReceivedCounter>(0);
  std::shared_ptr<VncDelegate> delegate_;
  std::shared_ptr<StopSignal> stop_;

  std::mutex fb_mutex_;
  Framebuffer fb_;  // 1 x 1 opaque black, wholly dirty

  std::mutex stats_mutex_;
  SessionStats stats_;

  std::mutex screen_mutex_;
  std::uint32_t screen_id_ = 0;
};

} // namespace tdw::vnc
