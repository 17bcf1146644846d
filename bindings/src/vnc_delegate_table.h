#pragma once

// The viewer's receivers as the core reaches them: each receiver lent to the
// core waits in a handle map under an odd handle, and the core calls the
// three functions of one callback table (free, clone, on_event) with it.

#include <cstddef>
#include <memory>

#include "handle_map.h"
#include "tidewell/vnc_session.h"
#include "tidewell_core.h"

namespace tdw::bindings {

// The receivers lent to the core; the map holds each one until the core's
// free for its handle.
HandleMap<std::shared_ptr<VncDelegate>>& receiver_handle_map();

// The callback table, made once; registered by the start-up check.
const TidewellCoreVncDelegateVTable& vnc_delegate_callback_table() noexcept;

// From now on every event of at least `bytes` encoded bytes fails to lift
// with std::bad_alloc, as a large cursor image or clipboard text does when
// memory runs short; 0 ends that. For tests.
void fail_event_lifts_from_for_test(std::size_t bytes) noexcept;

} // namespace tdw::bindings
