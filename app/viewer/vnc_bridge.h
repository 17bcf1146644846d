#pragma once

// The receiver of one session's events. The core calls it on its own
// threads; it only leaves each event in its mailbox (where a newer size,
// cursor, clipboard text or bell replaces one still waiting) and makes sure
// one delivery is on its way to the main thread. There the viewer session it
// belongs to handles the events one at a time, oldest first, as long as the
// bridge and the session still exist; each delivery hands over a single
// event, so that timers, input and painting get their turn between two.
// Given a worker, the bridge shapes cursor images there before they wait
// for the main thread (see cursor_shape.h): one at a time, always the
// newest, so that a cursor replaced before it is shown costs the main thread
// nothing and one that is shown costs it only its pixmap.

#include <QPointer>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "tidewell/result.h"
#include "tidewell/vnc_session.h"
#include "viewer/pending_events.h"

namespace tdw::app {

namespace bn = tdw::bindings;

class ViewerSession;

class VncBridge final : public bn::VncDelegate, public std::enable_shared_from_this<VncBridge> {
 public:
  // `post` runs a job on the main thread, ordered after everything the
  // posting thread did before (mainThreadExecutor()); `shape`, when given,
  // runs the shaping of cursor images.
  VncBridge(ViewerSession* owner, bn::Executor post, bn::Executor shape = {});
  void on_event(bn::VncEvent event) override;
  // Any thread: pixels of the largest screen the session has announced.
  std::size_t largestPixels() const { return pending_.largestPixels(); }
  // The scale cursors are shaped for from now on (cursorScale()).
  void setCursorScale(double scale) { cursor_scale_.store(scale); }

 private:
  // On the main thread: the oldest waiting event to the owner.
  static void deliverNext(const std::weak_ptr<VncBridge>& bridge);
  void scheduleDelivery();
  // On the shaping worker: shapes the newest cursor until none waits.
  void shapeCursors();

  QPointer<ViewerSession> owner_; // read on the main thread only
  bn::Executor post_;
  bn::Executor shape_;
  PendingEvents pending_;
  std::atomic<double> cursor_scale_ = 1.0;
  std::mutex cursor_mutex_;
  std::optional<bn::event::Cursor> newest_cursor_; // waits to be shaped
  bool shaping_ = false;                           // a shaping job is under way
};

// Makes a session for a configuration and its receiver.
using SessionFactory = std::function<std::shared_ptr<bn::VncSessionApi>(const bn::VncConfig& config,
                                                                        std::shared_ptr<bn::VncDelegate> receiver)>;
// The core's sessions.
SessionFactory coreSessions();

} // namespace tdw::app
