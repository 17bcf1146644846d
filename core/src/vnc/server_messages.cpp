#include "vnc/server_messages.h"

#include <cstdint>
#include <vector>

#include "vnc/error.h"
#include "vnc/handle_rect.h"
#include "vnc/latin1.h"
#include "vnc/reader.h"

namespace tdw::vnc {
namespace {

namespace asio = boost::asio;

constexpr std::int64_t kClipboardLimit = 10 * 1024 * 1024;

namespace server_msg {
constexpr std::uint8_t FramebufferUpdate = 0;
constexpr std::uint8_t SetColourMapEntries = 1;
constexpr std::uint8_t Bell = 2;
constexpr std::uint8_t ServerCutText = 3;
constexpr std::uint8_t EndOfContinuousUpdates = 150;
constexpr std::uint8_t ServerFence = 248;
} // namespace server_msg

asio::awaitable<void> server_cut_text(Reader& reader, MessageTarget& target) {
  co_await reader.skip(3);
  const auto length = static_cast<std::int32_t>(co_await reader.u32());
  if (length < 0) {
    co_await reader.skip(static_cast<std::uint64_t>(-static_cast<std::int64_t>(length)));
    co_return;
  }
  if (length > kClipboardLimit) throw VncError::protocol("Zwischenablage zu groß");
  std::vector<std::uint8_t> bytes;
  if (length > 0) bytes = co_await reader.bytes(static_cast<std::size_t>(length));
  target.clipboard(latin1(bytes));
}

} // namespace

// The frequent items (message type, update header, rectangle header) are
// parsed straight from the reader's buffer; the reader is awaited only when
// they are not buffered yet, so that no coroutine frame is made per message
// or per rectangle besides the rectangle's own.
asio::awaitable<void> read_server_messages(Reader& reader, MessageTarget& target, Decoders& decoders) {
  while (target.keep_reading()) {
    if (reader.buffered() < 1) co_await reader.fill(1);
    const std::uint8_t type = reader.data()[0];
    switch (type) {
      case server_msg::FramebufferUpdate: {
        // Type, padding, rectangle count.
        if (reader.buffered() < 4) co_await reader.fill(4);
        const std::uint8_t* p = reader.data().data();
        const auto count = static_cast<std::uint16_t>((p[2] << 8) | p[3]);
        reader.consume(4);
        target.update_started();
        for (std::uint16_t i = 0; i < count; ++i) {
          if (reader.buffered() < kRectHeaderSize) co_await reader.fill(kRectHeaderSize);
          const RectHeader rect = parse_rect_header(reader.data().data());
          reader.consume(kRectHeaderSize);
          if (!co_await handle_rect(reader, target, decoders, rect)) break;
        }
        target.update_finished();
        break;
      }
      case server_msg::SetColourMapEntries: {
        // Type, padding, first colour, number of colours, 6 bytes each.
        if (reader.buffered() < 6) co_await reader.fill(6);
        const std::uint8_t* p = reader.data().data();
        const std::uint16_t n = static_cast<std::uint16_t>((p[4] << 8) | p[5]);
        reader.consume(6);
        co_await reader.skip(6ull * n);
        break;
      }
      case server_msg::Bell:
        reader.consume(1);
        target.bell();
        break;
      case server_msg::ServerCutText:
        reader.consume(1);
        co_await server_cut_text(reader, target);
        break;
      case server_msg::EndOfContinuousUpdates:
        reader.consume(1);
        break;
      case server_msg::ServerFence: {
        // Type, padding, flags, payload length, payload.
        if (reader.buffered() < 9) co_await reader.fill(9);
        const std::uint8_t n = reader.data()[8];
        reader.consume(9);
        co_await reader.skip(n);
        break;
      }
      default:
        reader.consume(1);
        throw VncError::protocol("unbekannte Server-Nachricht " + std::to_string(type));
    }
  }
}

} // namespace tdw::vnc
