#pragma once

// Running short of memory for a remote screen: the session ends, and its
// reason names the screen's size.

#include <cstdint>
#include <string>

namespace tdw::vnc {

class Framebuffer;

// "Nicht genug Speicher für einen Bildschirm von 7680 × 4320".
std::string no_memory_for_screen(std::uint32_t width, std::uint32_t height);

// Resizes `fb`. Without memory for the new size the framebuffer stays as it
// was, and the VncError (Other) with the text above ends the session.
void resize_framebuffer(Framebuffer& fb, std::uint32_t width, std::uint32_t height);

} // namespace tdw::vnc
