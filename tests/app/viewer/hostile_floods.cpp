/*
 * Builds raw RFB server-to-client bytes, big-endian FramebufferUpdate and rectangle headers, and
 * sends three floods of them through a test peer. Each flood returns the remote screen size the
 * viewer should end at, so a test can compare it with the viewer's last picture.
 */
#include "viewer/hostile_floods.h"

#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstddef>

namespace tdw::app::testing {
namespace {

// High byte first, as RFB wants: 7680 (0x1E00) appends 0x1E then 0x00.
void putU16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

} // namespace

// Message type 0 and a padding byte, then the count: 2000 rectangles give {0, 0, 0x07, 0xD0}.
std::vector<std::uint8_t> updateHeader(std::uint16_t rects) {
  std::vector<std::uint8_t> out = {0, 0};
  putU16(out, rects);
  return out;
}

void putRect(std::vector<std::uint8_t>& out, std::uint16_t x, std::uint16_t y, std::uint16_t w, std::uint16_t h,
             std::int32_t encoding) {
  putU16(out, x);
  putU16(out, y);
  putU16(out, w);
  putU16(out, h);
  // The signed encoding goes out as its two's complement bits, upper half first, so a negative
  // pseudo-encoding starts with 0xFF 0xFF.
  const auto e = static_cast<std::uint32_t>(encoding);
  putU16(out, static_cast<std::uint16_t>(e >> 16));
  putU16(out, static_cast<std::uint16_t>(e));
}

Size desktopSizesInOneUpdate(test::RfbPeer& peer) {
  std::vector<std::uint8_t> update = updateHeader(2000);
  for (int i = 0; i < 2000; ++i) {
    // Heights alternate between kTallest - 1 and kTallest, so every rectangle changes the size;
    // the last one (i = 1999, odd) is kTallest, matching the returned size. 2000 rectangles of 12
    // bytes plus the 4-byte header make 24,004 bytes.
    putRect(update, 0, 0, kWidest, i % 2 == 0 ? kTallest - 1 : kTallest, kDesktopSizeEncoding);
  }
  peer.send(update);
  return {kWidest, kTallest};
}

Size alternatingSizes(test::RfbPeer& peer) {
  using namespace std::chrono_literals;
  const Size sizes[] = {{kWidest, kTallest}, {3840, 2160}};
  // A small send queue: what the server has sent is then on its way to the
  // viewer, not megabytes of it still waiting in this side's kernel.
  const int queue = 64 * 1024;
  ::setsockopt(peer.fd(), SOL_SOCKET, SO_SNDBUF, &queue, sizeof queue);
  const auto end = std::chrono::steady_clock::now() + 3s;
  // Counts rectangles sent; its parity picks the size of the next one.
  std::size_t sent = 0;
  while (std::chrono::steady_clock::now() < end) {
    std::vector<std::uint8_t> batch;
    for (int i = 0; i < 64; ++i, ++sent) {
      const std::vector<std::uint8_t> header = updateHeader(1);
      batch.insert(batch.end(), header.begin(), header.end());
      putRect(batch, 0, 0, sizes[sent % 2].width, sizes[sent % 2].height, kDesktopSizeEncoding);
    }
    peer.send(batch);
  }
  // Batches hold 64 rectangles, so `sent` is a multiple of 64 and `sent - 1` is odd: the last size
  // is always sizes[1], 3840 × 2160.
  return sizes[(sent - 1) % 2];
}

Size cursorImages(test::RfbPeer& peer, std::uint16_t images) {
  constexpr std::uint16_t kSide = 1024;
  // The pixels, 4 bytes each, and the mask, a bit a pixel.
  std::vector<std::uint8_t> image(std::size_t{kSide} * kSide * 4 + std::size_t{kSide} / 8 * kSide, 0xFF);
  for (std::uint16_t i = 0; i < images; ++i) {
    std::vector<std::uint8_t> update = updateHeader(1);
    putRect(update, i, i, kSide, kSide, kCursorEncoding);
    peer.send(update);
    // Changes the first pixel each time so no two consecutive images are alike; the byte wraps
    // after 256 images.
    std::fill_n(image.begin(), 4, static_cast<std::uint8_t>(i));
    peer.send(image);
  }
  // No DesktopSize rectangle was sent, so the size of the greeting stands.
  return {640, 480};
}

} // namespace tdw::app::testing
