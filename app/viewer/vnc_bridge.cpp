#include "viewer/vnc_bridge.h"

#include "viewer/viewer_session.h"

namespace tdw::app {

VncBridge::VncBridge(ViewerSession* owner, bn::Executor post) : owner_(owner), post_(std::move(post)) {}

void VncBridge::on_event(const bn::VncEvent& event) {
  post_([bridge = weak_from_this(), event]() {
    const auto self = bridge.lock();
    if (!self) return;
    if (ViewerSession* owner = self->owner_) owner->handleFrom(*self, event);
  });
}

SessionFactory coreSessions() {
  return [](const bn::VncConfig& config, std::shared_ptr<bn::VncDelegate> receiver) {
    return std::shared_ptr<bn::VncSessionApi>(bn::VncSession::create(config, std::move(receiver)));
  };
}

} // namespace tdw::app
