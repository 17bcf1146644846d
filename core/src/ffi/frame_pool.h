#pragma once

// The buffers that take_frame hands over come back through the buffer
// release like every other buffer. The pool keeps the last one given back
// for the next take_frame, so that a viewer taking frame after frame neither
// allocates nor touches fresh memory. While no viewer session is open the
// pool keeps nothing.

#include <cstddef>

#include "tidewell_core.h"

namespace tdw::ffi::frame_pool {

// A buffer of `size` bytes (its capacity may be larger). Throws
// std::bad_alloc.
TidewellCoreBuffer take(std::size_t size);

// Takes a buffer back that take() handed out and returns true; false for any
// other buffer, which the caller releases itself.
bool give_back(const TidewellCoreBuffer& buffer) noexcept;

// A viewer session opens or ends; when the last one ends the kept buffer is
// released.
void session_opened() noexcept;
void session_closed() noexcept;

} // namespace tdw::ffi::frame_pool
