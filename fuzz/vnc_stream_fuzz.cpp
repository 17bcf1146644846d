// The server messages after the handshake, as the session reads them, on any
// bytes: framebuffer updates in every encoding (Raw, CopyRect, Hextile, ZRLE,
// Tight with JPEG, and the pseudo-encodings), colour maps, bells and cut text.
// The first four input bytes give the framebuffer's width and height (1 to
// 256 each; the seeds are recordings of a 160 × 100 desktop).
//
// Everything runs on this thread: the session's own message reader over the
// input in memory and a fresh decoder state per input, on an io_context and a
// framebuffer kept from input to input. A small desktop keeps each input
// cheap: the desktop-size pseudo-encodings may not grow it beyond 256 × 256
// (the session's own limit, far larger, only costs memory to reach).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include "support/vnc_memory_source.h"
#include "vnc/decoders.h"
#include "vnc/error.h"
#include "vnc/fb.h"
#include "vnc/reader.h"
#include "vnc/server_messages.h"

namespace {

using namespace tdw::vnc;

constexpr std::uint32_t kMaxSide = 256;

// The session's side of the message reader, reduced to the framebuffer.
class Target final : public MessageTarget {
public:
  Target(Framebuffer& fb, const ReceivedCounter& counter, std::size_t total)
      : fb_(fb), counter_(counter), total_(total) {}

  bool keep_reading() override { return counter_.load() < total_; }
  void update_started() override {}
  void update_finished() override {}
  void bell() override {}
  void clipboard(std::string) override {}

  LockedFramebuffer lock_framebuffer() override { return LockedFramebuffer(std::unique_lock(mutex_), fb_); }
  void resize(std::uint32_t width, std::uint32_t height) override {
    if (width == 0 || height == 0 || (width == fb_.width() && height == fb_.height())) return;
    if (width > kMaxSide || height > kMaxSide) throw VncError::other("desktop beyond the fuzz target's size");
    fb_.resize(width, height);
  }
  void cursor(CursorShape) override {}
  void set_encoding_name(std::string_view) override {}
  void set_screen_id(std::uint32_t) override {}

private:
  std::mutex mutex_;
  Framebuffer& fb_;
  const ReceivedCounter& counter_;
  std::size_t total_;
};

boost::asio::io_context& context() {
  static boost::asio::io_context ctx;
  return ctx;
}

// Kept from input to input at the largest size, so that an input costs no
// fresh pages: resizing it within that size reuses its storage and makes it
// blank again.
Framebuffer& framebuffer(std::uint32_t width, std::uint32_t height) {
  static Framebuffer fb(kMaxSide, kMaxSide);
  fb.resize(width, height);
  return fb;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const auto side = [](std::uint8_t high, std::uint8_t low) {
    return std::clamp<std::uint32_t>(std::uint32_t{high} << 8 | low, 1, kMaxSide);
  };
  const std::span<const std::uint8_t> stream(data + 4, size - 4);
  auto counter = std::make_shared<ReceivedCounter>(0);
  Reader reader(std::make_unique<tdw::vnc::testing::SpanSource>(stream), counter);
  Target target(framebuffer(side(data[0], data[1]), side(data[2], data[3])), *counter, stream.size());
  Decoders decoders;

  boost::asio::io_context& ctx = context();
  ctx.restart();
  std::exception_ptr failure;
  boost::asio::co_spawn(ctx, read_server_messages(reader, target, decoders),
                        [&](std::exception_ptr e) { failure = e; });
  ctx.run();
  if (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const VncError&) {
      // the stream's end or a refused message: the session would end here
    }
  }
  return 0;
}
