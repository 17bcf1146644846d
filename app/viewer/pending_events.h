#pragma once

// The events of one session on their way from the core's thread to the main
// thread. A server can send size changes, cursor images, clipboard texts and
// bells far faster than the main thread can act on them; only the newest of
// each matters, so an event of one of these kinds that arrives while one of
// its kind still waits takes that one's place (and its place in the order,
// ahead of any frame that arrived after it: a frame is taken when it is
// handled, so it always shows the newest size). frameReady comes at most once
// until the frame is taken anyway. The events that begin and end a session
// (connected, credentials, disconnected, blocked) all wait in turn. Thus at
// most a handful of events ever wait, whatever the server sends. A cursor
// may come already shaped for showing, its pixels then left out of the event.

#include <atomic>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

#include "tidewell/vnc.h"
#include "viewer/cursor_shape.h"

namespace tdw::app {

namespace bn = tdw::bindings;

class PendingEvents final {
 public:
  struct Next {
    std::optional<bn::VncEvent> event;
    // The shape of a cursor event made off the main thread, if it was.
    std::shared_ptr<const CursorShape> cursor;
    // Further events wait after this one.
    bool more = false;
  };

  // Any thread. True when nothing was waiting and no delivery is under way:
  // the caller then schedules one (which calls take() until `more` is false).
  bool put(bn::VncEvent event, std::shared_ptr<const CursorShape> cursor = nullptr);
  // The oldest waiting event. When it is the last one, the delivery counts
  // as finished, and the next put() asks for a new one.
  Next take();

  std::size_t waiting() const;
  // Pixels of the largest screen size any put() has announced so far.
  std::size_t largestPixels() const { return largest_pixels_.load(); }

 private:
  mutable std::mutex mutex_;
  struct Waiting {
    bn::VncEvent event;
    std::shared_ptr<const CursorShape> cursor;
  };
  std::deque<Waiting> events_;
  bool scheduled_ = false;
  std::atomic<std::size_t> largest_pixels_ = 0;
};

} // namespace tdw::app
