#pragma once

// Storage for the next snapshot's device list. A snapshot of a large tailnet
// holds tens of megabytes of devices; once one has been handed on (written
// into the buffer that crosses the core API), its emptied list is kept here
// for the next refresh to build into, so that a refresh reuses memory that
// is already there instead of touching as much afresh. One list is kept, the
// last one given back, so that the storage follows the tailnet's size.
// Thread-safe.

#include <vector>

#include "models.h"

namespace tdw::snapshot_storage {

// Empties the snapshot's device list (on the calling thread) and keeps its
// storage in place of the one kept.
void give_back(Snapshot&& snapshot) noexcept;

// An empty device list with the storage kept, if any.
std::vector<Device> take() noexcept;

} // namespace tdw::snapshot_storage
