#include "viewer/taken_frame.h"

#include <future>
#include <new>
#include <system_error>
#include <utility>

#include "tidewell/errors.h"
#include "viewer/viewer_texts.h"

namespace tdw::app {
namespace {

// None when there is no memory for it.
std::shared_ptr<PictureMemory> pictureMemory(std::size_t pixels) {
  try {
    return std::make_shared<PictureMemory>(pixels);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

} // namespace

TakenFrame takeFrameFrom(bn::VncSessionApi& session, std::size_t announced, std::size_t known) {
  TakenFrame taken;
  // Both write fresh memory: the picture's is made beside the frame's copy.
  std::future<std::shared_ptr<PictureMemory>> made;
  if (announced > known) {
    try {
      made = std::async(std::launch::async, pictureMemory, announced);
    } catch (const std::system_error&) {
      // No thread for it: made after the frame.
    } catch (const std::bad_alloc&) {
    }
  }
  try {
    taken.frame = session.take_frame();
  } catch (const bn::CoreError& e) {
    // The core has no memory for the frame; its text names the screen.
    taken.failure = QString::fromStdString(e.message());
  }
  if (made.valid()) {
    taken.memory = made.get();
  } else if (announced > known && taken.frame) {
    taken.memory = pictureMemory(announced);
  }
  if (!taken.frame) return taken;
  const std::uint32_t width = taken.frame->fb_width;
  const std::uint32_t height = taken.frame->fb_height;
  const std::size_t pixels = std::size_t{width} * height;
  if (pixels <= known || (taken.memory && taken.memory->pixels() >= pixels)) return taken;
  // The largest size's memory could not be had, or this screen is larger.
  taken.memory = pictureMemory(pixels);
  if (!taken.memory) {
    taken.frame.reset();
    taken.failure = viewer_text::noMemoryForScreen(width, height);
  }
  return taken;
}

} // namespace tdw::app
