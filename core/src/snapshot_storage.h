#pragma once

// Storage for the next snapshot's device list. A snapshot of a large tailnet
// holds tens of megabytes of devices; once one is no longer needed (written
// into the buffer that crosses the core API, or replaced in the engine by a
// newer one), its emptied list is kept here for the next refresh to build
// into, so that a refresh reuses memory that is already there instead of
// touching as much afresh. One list is kept, the last one given back, so that
// the storage follows the tailnet's size. Thread-safe.

#include <memory>
#include <vector>

#include "models.h"

namespace tdw {

// A snapshot as the engine keeps it: never changed once shared, so that the
// engine and whoever it hands it to read the same one without a copy; the
// engine replaces it with a changed copy instead.
using SharedSnapshot = std::shared_ptr<const Snapshot>;

} // namespace tdw

namespace tdw::snapshot_storage {

// Empties the snapshot's device list (on the calling thread) and keeps its
// storage in place of the one kept.
void give_back(Snapshot&& snapshot) noexcept;

// An empty device list with the storage kept, if any.
std::vector<Device> take() noexcept;

// The snapshot to be shared; the last owner to let it go gives its storage
// back (on that owner's thread).
SharedSnapshot share(Snapshot snapshot);

} // namespace tdw::snapshot_storage
