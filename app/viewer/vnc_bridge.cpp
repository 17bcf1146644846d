#include "viewer/vnc_bridge.h"

#include <memory>
#include <utility>
#include <variant>

#include "model/disposal.h"
#include "viewer/viewer_session.h"

namespace tdw::app {

VncBridge::VncBridge(ViewerSession* owner, bn::Executor post, bn::Executor shape)
    : owner_(owner), post_(std::move(post)), shape_(std::move(shape)) {}

void VncBridge::on_event(bn::VncEvent event) {
  if (auto* cursor = std::get_if<bn::event::Cursor>(&event); cursor && shape_) {
    {
      std::lock_guard lock(cursor_mutex_);
      // One still waiting to be shaped is never shown.
      newest_cursor_ = std::move(*cursor);
      if (std::exchange(shaping_, true)) return;
    }
    shape_([bridge = weak_from_this()] {
      if (const auto self = bridge.lock()) self->shapeCursors();
    });
    return;
  }
  if (pending_.put(std::move(event))) scheduleDelivery();
}

void VncBridge::shapeCursors() {
  for (;;) {
    std::optional<bn::event::Cursor> cursor;
    {
      std::lock_guard lock(cursor_mutex_);
      cursor = std::exchange(newest_cursor_, std::nullopt);
      if (!cursor) {
        shaping_ = false;
        return;
      }
    }
    auto shape = shapeCursor(*cursor, cursor_scale_.load());
    // The main thread gets the shape; the image's bytes are let go here.
    cursor->rgba = {};
    if (pending_.put(std::move(*cursor), std::move(shape))) scheduleDelivery();
  }
}

void VncBridge::scheduleDelivery() {
  post_([bridge = weak_from_this()] { deliverNext(bridge); });
}

void VncBridge::deliverNext(const std::weak_ptr<VncBridge>& bridge) {
  const auto self = bridge.lock();
  if (!self) return;
  PendingEvents::Next next = self->pending_.take();
  // The next one goes behind whatever else waits for the main thread.
  if (next.more) self->scheduleDelivery();
  if (!next.event) return;
  if (ViewerSession* owner = self->owner_) owner->handleFrom(*self, *next.event, next.cursor);
  // A cursor image not shaped yet is megabytes: giving its memory back is
  // left to the disposal thread.
  if (std::holds_alternative<bn::event::Cursor>(*next.event)) {
    disposeLater(std::make_shared<bn::VncEvent>(std::move(*next.event)));
  }
}

SessionFactory coreSessions() {
  return [](const bn::VncConfig& config, std::shared_ptr<bn::VncDelegate> receiver) {
    return std::shared_ptr<bn::VncSessionApi>(bn::VncSession::create(config, std::move(receiver)));
  };
}

} // namespace tdw::app
