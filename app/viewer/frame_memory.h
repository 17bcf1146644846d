#pragma once

// Memory for the frames a session hands over: every update comes in a
// buffer of its own, several megabytes for a large screen. By default glibc
// maps each such buffer freshly and unmaps it again, so the kernel faults in
// every page of every frame; that costs more than decoding the update.
// Keeping them on the heap lets the next frame reuse the pages.

namespace tdw::app {

// Sets the allocator up for frame-sized buffers; once per process.
void keepFrameMemory();

} // namespace tdw::app
