#pragma once

// Storage for the next snapshot's device list. A snapshot of a large tailnet
// holds tens of megabytes of devices; once one is no longer needed (written
// into the buffer that crosses the core API, or replaced in the engine by a
// newer one), its list is kept here, devices and all, for the next refresh to
// build over, so that a refresh reuses memory that is already there instead
// of touching as much afresh, and the old devices are let go piece by piece
// where the new ones are built (side by side) instead of all at once. One
// list is kept, the last one given back, so that the storage follows the
// tailnet's size. Thread-safe.

#include <memory>
#include <vector>

#include "models.h"

namespace tdw {

// A snapshot as the engine hands it out: never changed while it is held, so
// that the engine and whoever it hands it to read the same one without a
// copy (see engine::SnapshotStore).
using SharedSnapshot = std::shared_ptr<const Snapshot>;

} // namespace tdw

namespace tdw::snapshot_storage {

// Keeps the snapshot's device list in place of the one kept, which is freed
// on the calling thread.
void give_back(Snapshot&& snapshot) noexcept;

// The device list kept, if any, with its devices; to be built over.
std::vector<Device> take() noexcept;

// The snapshot to be kept; the last owner to let it go gives its storage
// back (on that owner's thread).
std::shared_ptr<Snapshot> share(Snapshot snapshot);

} // namespace tdw::snapshot_storage
