/*
 * Implements the session-wide state: event delivery to the delegate gated by the closed flag, and
 * rectangle-target calls that each touch the framebuffer, statistics or screen id under that
 * value's own mutex.
 */
#include "vnc/session_shared.h"

#include "vnc/screen_memory.h"

namespace tdw::vnc {

// strand_ comes from the session thread's io context and is then handed to the stop signal, so
// thread_ and strand_ must stay declared before stop_.
SessionShared::SessionShared(std::shared_ptr<VncDelegate> delegate)
    : strand_(boost::asio::make_strand(thread_.io())), delegate_(std::move(delegate)), stop_(StopSignal::create(strand_)) {}

void SessionShared::deliver(VncEvent event) {
  if (closed.load()) return;
  deliver_always(std::move(event));
}

void SessionShared::deliver_always(VncEvent event) {
  if (delegate_) delegate_->on_event(std::move(event));
}

std::pair<std::uint32_t, std::uint32_t> SessionShared::framebuffer_size() {
  std::lock_guard lock(fb_mutex_);
  return {fb_.width(), fb_.height()};
}

std::uint32_t SessionShared::screen_id() {
  std::lock_guard lock(screen_mutex_);
  return screen_id_;
}

LockedFramebuffer SessionShared::lock_framebuffer() { return LockedFramebuffer(std::unique_lock(fb_mutex_), fb_); }

void SessionShared::resize(std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0) return;
  {
    std::lock_guard lock(fb_mutex_);
    if (fb_.width() == width && fb_.height() == height) return;
    resize_framebuffer(fb_, width, height);
  }
  // Delivered only after the framebuffer mutex is released, so no mutex is held during delivery. A
  // failed resize throws before this point.
  deliver(events::Resized{width, height});
}

void SessionShared::cursor(CursorShape shape) {
  deliver(events::Cursor{shape.width, shape.height, shape.hotspot_x, shape.hotspot_y, std::move(shape.rgba)});
}

void SessionShared::set_encoding_name(std::string_view name) {
  std::lock_guard lock(stats_mutex_);
  stats_.set_encoding(name);
}

void SessionShared::set_screen_id(std::uint32_t id) {
  std::lock_guard lock(screen_mutex_);
  screen_id_ = id;
}

} // namespace tdw::vnc
