#pragma once

// The snapshot tree as the core hands it out (tidewell_core/snapshot.h): the
// merged devices, the servers' states and the local client's state.

#include "tidewell/enums.h"
#include "tidewell/hash.h"
#include "tidewell_core/snapshot.h"

namespace tdw::bindings {

using tdw::Time;
using tdw::WebLink;
using tdw::DeviceMeta;
using tdw::PortStatus;
using tdw::Device;
using tdw::ServerState;
using tdw::LocalState;
using tdw::Snapshot;

// Hands back a snapshot that the user interface no longer needs: the next
// snapshot from the core is read over its devices, so that taking in a large
// tailnet reuses memory that is already there. The devices of the snapshot
// handed back before are freed on the calling thread. Safe on any thread.
void recycleSnapshot(Snapshot snapshot) noexcept;

} // namespace tdw::bindings

TDW_BINDINGS_HASHABLE(tdw::bindings::WebLink)
TDW_BINDINGS_HASHABLE(tdw::bindings::DeviceMeta)
TDW_BINDINGS_HASHABLE(tdw::bindings::PortStatus)
TDW_BINDINGS_HASHABLE(tdw::bindings::Device)
TDW_BINDINGS_HASHABLE(tdw::bindings::ServerState)
TDW_BINDINGS_HASHABLE(tdw::bindings::LocalState)
TDW_BINDINGS_HASHABLE(tdw::bindings::Snapshot)
