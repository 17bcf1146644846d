#pragma once

// Buffers of a megabyte and more that cross the core API, such as the
// snapshot of a large tailnet, are written into large blocks
// (vnc/large_block.h): mapped in huge pages where the kernel allows them,
// and kept for the next one after their release, so that handing over tens
// of megabytes neither faults in every page afresh nor gives them back to
// the kernel each time. The blocks handed out are listed here until they
// come back through the buffer release.

#include <cstddef>

#include "tidewell_core.h"

namespace tdw::ffi::large_buffers {

// Hands out a block from large_block::allocate holding `len` bytes.
TidewellCoreBuffer hand_out(void* data, std::size_t capacity, std::size_t len);

// Takes a buffer back that hand_out() handed out, releases its block and
// returns true; false for any other buffer.
bool give_back(const TidewellCoreBuffer& buffer) noexcept;

} // namespace tdw::ffi::large_buffers
