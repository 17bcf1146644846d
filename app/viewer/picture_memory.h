#pragma once

// The memory behind the viewer's picture: room for a number of pixels of 4
// bytes, every one written once when it is made (opaque black). Memory that
// a process writes for the first time costs far more than memory it writes
// again: on some machines a second for the 132 MB of an 8K screen. The
// canvas therefore keeps its memory for every later picture that fits, and
// the memory of a larger picture is made where the frames are taken (see
// ViewerSession), off the main thread. The pages are mapped for the picture
// alone and go back to the system as soon as it is released.

#include <cstddef>
#include <cstdint>

namespace tdw::app {

class PictureMemory final {
 public:
  // Throws std::bad_alloc, also for a number of pixels whose bytes would
  // not fit into the address space.
  explicit PictureMemory(std::size_t pixels);
  ~PictureMemory();
  PictureMemory(const PictureMemory&) = delete;
  PictureMemory& operator=(const PictureMemory&) = delete;

  std::uint32_t* data() const { return pixels_; }
  std::size_t pixels() const { return count_; }

  // From now on every picture of at least `pixels` pixels fails with
  // std::bad_alloc, as it does when the address space is used up; 0 ends
  // that. For tests of what runs short of memory.
  static void failFromForTest(std::size_t pixels);

 private:
  std::uint32_t* pixels_;
  std::size_t count_;
};

} // namespace tdw::app
