#include "vnc/read_loop.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "vnc/client_messages.h"
#include "vnc/decoders.h"
#include "vnc/error.h"
#include "vnc/handle_rect.h"
#include "vnc/latin1.h"
#include "vnc/reader.h"
#include "vnc/session_shared.h"
#include "vnc/writer_channel.h"

namespace tdw::vnc {
namespace {

namespace asio = boost::asio;
using Clock = SessionStats::Clock;

constexpr std::int64_t kClipboardLimit = 10 * 1024 * 1024;

namespace server_msg {
constexpr std::uint8_t FramebufferUpdate = 0;
constexpr std::uint8_t SetColourMapEntries = 1;
constexpr std::uint8_t Bell = 2;
constexpr std::uint8_t ServerCutText = 3;
constexpr std::uint8_t EndOfContinuousUpdates = 150;
constexpr std::uint8_t ServerFence = 248;
} // namespace server_msg

asio::awaitable<void> framebuffer_update(Reader& reader, SessionShared& shared, Decoders& decoders,
                                         WriterChannel& channel) {
  co_await reader.skip(1);
  const std::uint16_t count = co_await reader.u16();
  shared.with_stats([](SessionStats& s) { s.update_started(Clock::now()); });
  for (std::uint16_t i = 0; i < count; ++i) {
    RectHeader rect;
    rect.x = co_await reader.u16();
    rect.y = co_await reader.u16();
    rect.width = co_await reader.u16();
    rect.height = co_await reader.u16();
    rect.encoding = static_cast<std::int32_t>(co_await reader.u32());
    if (!co_await handle_rect(reader, shared, decoders, rect)) break;
  }
  shared.with_stats([](SessionStats& s) { s.update_finished(Clock::now()); });
  if (!shared.frame_pending.exchange(true)) shared.deliver(events::FrameReady{});
  const auto [width, height] = shared.framebuffer_size();
  channel.send(msg_update_request(true, clamp_u16(width), clamp_u16(height)));
}

asio::awaitable<void> server_cut_text(Reader& reader, SessionShared& shared) {
  co_await reader.skip(3);
  const auto length = static_cast<std::int32_t>(co_await reader.u32());
  if (length < 0) {
    co_await reader.skip(static_cast<std::uint64_t>(-static_cast<std::int64_t>(length)));
    co_return;
  }
  if (length > kClipboardLimit) throw VncError::protocol("Zwischenablage zu groß");
  std::vector<std::uint8_t> bytes;
  if (length > 0) bytes = co_await reader.bytes(static_cast<std::size_t>(length));
  shared.deliver(events::Clipboard{latin1(bytes)});
}

} // namespace

asio::awaitable<void> read_loop(Reader& reader, SessionShared& shared, WriterChannel& channel) {
  auto decoders = std::make_unique<Decoders>();
  while (!shared.closed.load()) {
    const std::uint8_t type = co_await reader.u8();
    switch (type) {
      case server_msg::FramebufferUpdate:
        co_await framebuffer_update(reader, shared, *decoders, channel);
        break;
      case server_msg::SetColourMapEntries: {
        co_await reader.skip(3);  // padding, first colour
        const std::uint16_t n = co_await reader.u16();
        co_await reader.skip(6ull * n);
        break;
      }
      case server_msg::Bell:
        shared.deliver(events::Bell{});
        break;
      case server_msg::ServerCutText:
        co_await server_cut_text(reader, shared);
        break;
      case server_msg::EndOfContinuousUpdates:
        break;
      case server_msg::ServerFence: {
        co_await reader.skip(3 + 4);  // padding, flags
        const std::uint8_t n = co_await reader.u8();
        co_await reader.skip(n);
        break;
      }
      default:
        throw VncError::protocol("unbekannte Server-Nachricht " + std::to_string(type));
    }
  }
}

} // namespace tdw::vnc
