#pragma once

#include <cstdint>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "vnc/fb.h"

namespace tdw::vnc {

// The framebuffer with its mutex held for as long as this object lives.
class LockedFramebuffer {
public:
  LockedFramebuffer(std::unique_lock<std::mutex> lock, Framebuffer& fb)
      : lock_(std::move(lock)), fb_(&fb) {}

  Framebuffer& operator*() const noexcept { return *fb_; }
  Framebuffer* operator->() const noexcept { return fb_; }

private:
  std::unique_lock<std::mutex> lock_;
  Framebuffer* fb_;
};

// A new cursor image from the server. `rgba` holds width * height * 4 bytes
// in the order red, green, blue, alpha (alpha 255 where the mask is set).
struct CursorShape {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t hotspot_x = 0;
  std::uint32_t hotspot_y = 0;
  std::vector<std::uint8_t> rgba;
};

// What the rectangle decoder needs of the session. Every call comes from the
// session task; none may wait for the network. No call is made while the
// framebuffer lock returned by `lock_framebuffer` is held.
class RectTarget {
public:
  virtual ~RectTarget() = default;

  // The framebuffer under its mutex, held until the returned object ends.
  virtual LockedFramebuffer lock_framebuffer() = 0;
  // The session-level resize: nothing for a width or height of 0 or for the
  // current size; otherwise resizes the framebuffer (under its mutex) and
  // then delivers `resized` unless the session is closed. Without memory for
  // the new size it throws the VncError of resize_framebuffer().
  virtual void resize(std::uint32_t width, std::uint32_t height) = 0;
  // Delivers the `cursor` event unless the session is closed.
  virtual void cursor(CursorShape shape) = 0;
  // Under the statistics mutex: replaces the statistics' encoding name when
  // it differs from `name` ("Raw", "Hextile", "Tight", "ZRLE").
  virtual void set_encoding_name(std::string_view name) = 0;
  // Under its mutex: the screen id from an extended desktop size rectangle.
  virtual void set_screen_id(std::uint32_t id) = 0;
};

} // namespace tdw::vnc
