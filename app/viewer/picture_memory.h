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
  // Throws std::bad_alloc.
  explicit PictureMemory(std::size_t pixels);
  ~PictureMemory();
  PictureMemory(const PictureMemory&) = delete;
  PictureMemory& operator=(const PictureMemory&) = delete;

  std::uint32_t* data() const { return pixels_; }
  std::size_t pixels() const { return count_; }

 private:
  std::uint32_t* pixels_;
  std::size_t count_;
};

} // namespace tdw::app
