#pragma once

// A snapshot written into a buffer for the core API: a large tailnet's
// device list (tens of megabytes) is counted and written in slices side by
// side on the compute pool, each slice straight into its place in the one
// buffer; the bytes are those of lower(snapshot).

#include <boost/asio/awaitable.hpp>

#include "ffi/buffer.h"
#include "tidewell_core/snapshot.h"

namespace tdw::ffi {

boost::asio::awaitable<OwnedBuffer> lower_side_by_side(const Snapshot& snapshot);

} // namespace tdw::ffi
