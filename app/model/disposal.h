#pragma once

// Letting go of large values away from the main thread: freeing the devices
// of a large tailnet's snapshot takes longer than one turn of the event loop
// should, so the main thread hands its last reference to a worker thread,
// which drops it there.

#include <memory>

namespace tdw::app {

// Drops `value` on the disposal thread. A value held elsewhere too lives on
// until its last holder lets it go. Null is ignored. Safe on any thread.
void disposeLater(std::shared_ptr<const void> value);

} // namespace tdw::app
