#include "viewer/frame_memory.h"

#include <malloc.h>

namespace tdw::app {

void keepFrameMemory() {
  static const bool done = [] {
    // Up to 32 MB (a 3840 × 2160 screen is just above) from the heap, and
    // up to 128 MB of freed memory kept for the next frames.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);
    return true;
  }();
  (void)done;
}

} // namespace tdw::app
