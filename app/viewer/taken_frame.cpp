#include "viewer/taken_frame.h"

#include <future>
#include <new>
#include <system_error>
#include <utility>

#include "tidewell/errors.h"
#include "viewer/picture_worker.h"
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

// Memory for `pixels` made on the picture helper thread; not valid when
// that thread or the hand-over cannot be had, and the caller makes it itself.
std::future<std::shared_ptr<PictureMemory>> pictureMemoryBeside(std::size_t pixels) {
  try {
    auto promise = std::make_shared<std::promise<std::shared_ptr<PictureMemory>>>();
    auto made = promise->get_future();
    pictureHelper()([promise, pixels] { promise->set_value(pictureMemory(pixels)); });
    return made;
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
  return {};
}

} // namespace

TakenFrame takeFrameFrom(bn::VncSessionApi& session, std::size_t announced, std::size_t known) {
  TakenFrame taken;
  // Both write fresh memory: the picture's is made beside the frame's copy.
  std::future<std::shared_ptr<PictureMemory>> made;
  if (announced > known) made = pictureMemoryBeside(announced);
  try {
    taken.frame = session.take_frame();
  } catch (const bn::CoreError& e) {
    // The core has no memory for the frame; its text names the screen.
    taken.failure = QString::fromStdString(e.message());
  }
  if (made.valid()) {
    try {
      taken.memory = made.get();
    } catch (const std::future_error&) {
      // The helper dropped the job unrun: made for the frame's screen below.
    }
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
