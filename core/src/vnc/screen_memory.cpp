/*
 * Turns a failed allocation during a framebuffer resize into a session-ending VncError whose text
 * names the requested size.
 */
#include "vnc/screen_memory.h"

#include <new>

#include "vnc/error.h"
#include "vnc/fb.h"

namespace tdw::vnc {

std::string no_memory_for_screen(std::uint32_t width, std::uint32_t height) {
  return "Nicht genug Speicher für einen Bildschirm von " + std::to_string(width) + " × " + std::to_string(height);
}

void resize_framebuffer(Framebuffer& fb, std::uint32_t width, std::uint32_t height) {
  try {
    fb.resize(width, height);
  } catch (const std::bad_alloc&) {
    throw VncError::other(no_memory_for_screen(width, height));
  }
}

} // namespace tdw::vnc
