#pragma once

// The viewer probe's stand-in for a capped address space that works under
// the sanitizers too (they reserve terabytes of it, so RLIMIT_AS cannot be
// used): the program has an mmap of its own, which every caller that maps
// memory by that name reaches, and anonymous mappings fail with ENOMEM once
// they would pass a budget of bytes. The framebuffers, frames and pictures
// of a remote screen are such mappings; the C library's and the sanitizers'
// allocators map their memory without the name and are not counted. What is
// unmapped does not go back to the budget: a test of one session needs no
// more.

#include <cstddef>

namespace tdw::app::probe {

// From now on anonymous mappings fail once all of them together, from the
// start of the program, would pass `bytes`; 0 ends that.
void limitMappedBytes(std::size_t bytes);

} // namespace tdw::app::probe
