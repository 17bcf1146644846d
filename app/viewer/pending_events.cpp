/*
 * Queues one session's events under a mutex for the main thread. For the kinds where only the
 * newest counts, a new event overwrites the waiting one of its kind, so the queue stays short.
 * put() reports through scheduled_ whether a delivery must be scheduled. take() pops the front
 * event and clears scheduled_ once the queue is empty.
 */
#include "viewer/pending_events.h"

#include <algorithm>
#include <utility>

namespace tdw::app {
namespace {

// Only the newest of these counts once the main thread gets to it.
bool newestOnly(const bn::VncEvent& event) {
  return std::holds_alternative<bn::event::Resized>(event) || std::holds_alternative<bn::event::Cursor>(event) ||
         std::holds_alternative<bn::event::FrameReady>(event) ||
         std::holds_alternative<bn::event::Clipboard>(event) || std::holds_alternative<bn::event::Bell>(event);
}

} // namespace

bool PendingEvents::put(bn::VncEvent event, std::shared_ptr<const CursorShape> cursor) {
  if (const auto* size = std::get_if<bn::event::Resized>(&event)) {
    // The width is widened to size_t before multiplying, so the product is computed in size_t.
    const std::size_t pixels = std::size_t{size->width} * size->height;
    // The value is only ever raised, and this happens outside the lock.
    if (pixels > largest_pixels_.load()) largest_pixels_.store(pixels);
  }
  std::lock_guard lock(mutex_);
  const auto same_kind = newestOnly(event) ? std::find_if(events_.begin(), events_.end(),
                                                          [&](const Waiting& waiting) {
                                                            // Compares the variant's alternative index, so any
                                                            // Resized replaces any waiting Resized, whatever its
                                                            // size.
                                                            return waiting.event.index() == event.index();
                                                          })
                                           : events_.end();
  if (same_kind != events_.end()) {
    *same_kind = Waiting{std::move(event), std::move(cursor)};
  } else {
    events_.push_back(Waiting{std::move(event), std::move(cursor)});
  }
  // True only for the first put since the queue was last drained.
  return !std::exchange(scheduled_, true);
}

PendingEvents::Next PendingEvents::take() {
  std::lock_guard lock(mutex_);
  Next next;
  if (!events_.empty()) {
    next.event = std::move(events_.front().event);
    next.cursor = std::move(events_.front().cursor);
    events_.pop_front();
  }
  next.more = !events_.empty();
  // Cleared under the lock together with the emptiness check, so the next put() asks for a fresh
  // delivery.
  if (!next.more) scheduled_ = false;
  return next;
}

std::size_t PendingEvents::waiting() const {
  std::lock_guard lock(mutex_);
  return events_.size();
}

} // namespace tdw::app
