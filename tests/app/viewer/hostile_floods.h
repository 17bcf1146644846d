#pragma once

// What a hostile VNC server sends the viewer once it shows the remote
// screen: floods of size changes and cursor images. The viewer's test
// against a hostile server and the benchmark of its main thread during a
// flood send the same ones.

#include <cstdint>
#include <functional>
#include <vector>

#include "support/vnc_script_server.h"

namespace tdw::app::testing {

// The pseudo-encodings of a remote screen's new size and of a cursor image.
inline constexpr std::int32_t kDesktopSizeEncoding = -223;
inline constexpr std::int32_t kCursorEncoding = -239;
// The largest remote screen the floods ask for (8K).
inline constexpr std::uint16_t kWidest = 7680;
inline constexpr std::uint16_t kTallest = 4320;

// The header of a FramebufferUpdate with that many rectangles.
std::vector<std::uint8_t> updateHeader(std::uint16_t rects);
// A rectangle's header, appended to `out`.
void putRect(std::vector<std::uint8_t>& out, std::uint16_t x, std::uint16_t y, std::uint16_t w, std::uint16_t h,
             std::int32_t encoding);

struct Size {
  std::uint16_t width;
  std::uint16_t height;
};

// Sends the flood; returns the remote screen's size after it.
using Flood = std::function<Size(test::RfbPeer&)>;

// One update of 2,000 DesktopSize rectangles, each a change (24 KB).
Size desktopSizesInOneUpdate(test::RfbPeer& peer);
// Updates of one DesktopSize rectangle each, the size switching between 8K
// and 4K, for three seconds.
Size alternatingSizes(test::RfbPeer& peer);
// `images` updates of one cursor image of 1024 × 1024 each, every one
// another hot spot; the screen keeps the size of the greeting (640 × 480).
Size cursorImages(test::RfbPeer& peer, std::uint16_t images);

} // namespace tdw::app::testing
