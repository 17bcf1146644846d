/*
 * Connects the server-message reader to the session. SessionMessages adapts the MessageTarget
 * callbacks to SessionShared and WriterChannel. read_loop runs read_server_messages with fresh
 * decoders until it returns or throws. Each finished update records timing, announces a frame and
 * asks for the next update.
 */
#include "vnc/read_loop.h"

#include <memory>

#include "vnc/client_messages.h"
#include "vnc/decoders.h"
#include "vnc/server_messages.h"
#include "vnc/session_shared.h"
#include "vnc/writer_channel.h"

namespace tdw::vnc {
namespace {

using Clock = SessionStats::Clock;

// The session as the server-message reader sees it.
class SessionMessages final : public MessageTarget {
public:
  SessionMessages(SessionShared& shared, WriterChannel& channel) : shared_(shared), channel_(channel) {}

  // This is how the reader learns of a close: once `closed` is set, the loop ends without an
  // error.
  bool keep_reading() override { return !shared_.closed.load(); }

  void update_started() override {
    shared_.with_stats([](SessionStats& s) { s.update_started(Clock::now()); });
  }

  void update_finished() override {
    shared_.with_stats([](SessionStats& s) { s.update_finished(Clock::now()); });
    // exchange returns the old flag, so only the first finished update delivers FrameReady. Later
    // updates stay silent until something clears the flag.
    if (!shared_.frame_pending.exchange(true)) shared_.deliver(events::FrameReady{});
    const auto [width, height] = shared_.framebuffer_size();
    // The request uses the framebuffer's size after any resize in this update, passed through
    // clamp_u16.
    channel_.request_update(clamp_u16(width), clamp_u16(height));
  }

  void bell() override { shared_.deliver(events::Bell{}); }
  void clipboard(std::string text) override { shared_.deliver(events::Clipboard{std::move(text)}); }

  LockedFramebuffer lock_framebuffer() override { return shared_.lock_framebuffer(); }
  void resize(std::uint32_t width, std::uint32_t height) override { shared_.resize(width, height); }
  void cursor(CursorShape shape) override { shared_.cursor(std::move(shape)); }
  void set_encoding_name(std::string_view name) override { shared_.set_encoding_name(name); }
  void set_screen_id(std::uint32_t id) override { shared_.set_screen_id(id); }

private:
  SessionShared& shared_;
  WriterChannel& channel_;
};

} // namespace

boost::asio::awaitable<void> read_loop(Reader& reader, SessionShared& shared, WriterChannel& channel) {
  // Held through a pointer, so the coroutine frame carries only the pointer and not the Decoders
  // object itself.
  auto decoders = std::make_unique<Decoders>();
  SessionMessages target(shared, channel);
  co_await read_server_messages(reader, target, *decoders);
}

} // namespace tdw::vnc
