#pragma once

// The receiver of one session's events. The core calls it on its own
// threads; it only posts each event to the main thread, where the viewer
// session it belongs to handles it, as long as the bridge and the session
// still exist.

#include <QPointer>
#include <functional>
#include <memory>

#include "tidewell/result.h"
#include "tidewell/vnc_session.h"

namespace tdw::app {

namespace bn = tdw::bindings;

class ViewerSession;

class VncBridge final : public bn::VncDelegate, public std::enable_shared_from_this<VncBridge> {
 public:
  // `post` runs a job on the main thread, ordered after everything the
  // posting thread did before (mainThreadExecutor()).
  VncBridge(ViewerSession* owner, bn::Executor post);
  void on_event(const bn::VncEvent& event) override;

 private:
  QPointer<ViewerSession> owner_; // read on the main thread only
  bn::Executor post_;
};

// Makes a session for a configuration and its receiver.
using SessionFactory = std::function<std::shared_ptr<bn::VncSessionApi>(const bn::VncConfig& config,
                                                                        std::shared_ptr<bn::VncDelegate> receiver)>;
// The core's sessions.
SessionFactory coreSessions();

} // namespace tdw::app
