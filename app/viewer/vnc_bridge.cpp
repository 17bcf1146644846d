#include "viewer/vnc_bridge.h"

#include <memory>
#include <utility>
#include <variant>

#include "model/disposal.h"
#include "viewer/viewer_session.h"

namespace tdw::app {

VncBridge::VncBridge(ViewerSession* owner, bn::Executor post) : owner_(owner), post_(std::move(post)) {}

void VncBridge::on_event(bn::VncEvent event) {
  if (pending_.put(std::move(event))) scheduleDelivery();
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
  if (ViewerSession* owner = self->owner_) owner->handleFrom(*self, *next.event);
  // A cursor image is megabytes: giving its memory back is left to the
  // disposal thread.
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
