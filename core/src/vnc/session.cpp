/*
 * Implements the viewer session's operations by turning each call into one or more client messages
 * queued on the writer channel, while frames, sizes, statistics and the screen id come from the
 * SessionShared state that the session task also writes. create builds the shared state and the
 * channel, starts the task and then wraps both. Destruction calls disconnect, which marks the
 * state closed, notifies the stop signal and queues a close for the writer. The last button mask
 * from pointer is kept under its own mutex so that scroll can repeat it around each wheel click.
 */
#include "vnc/session.h"

#include <algorithm>
#include <boost/asio/strand.hpp>
#include <cstdlib>
#include <span>

#include "vnc/client_messages.h"
#include "vnc/fb.h"
#include "vnc/session_shared.h"
#include "vnc/session_task.h"
#include "vnc/text_codec.h"
#include "vnc/writer_channel.h"

namespace tdw::vnc {
namespace {

// Caps how many press and release pairs one scroll call queues, however large steps is.
constexpr std::int64_t kMaxWheelClicks = 20;

namespace keysym {
constexpr std::uint32_t Tab = 0xFF09;
constexpr std::uint32_t Return = 0xFF0D;
constexpr std::uint32_t ControlL = 0xFFE3;
constexpr std::uint32_t AltL = 0xFFE9;
constexpr std::uint32_t Delete = 0xFFFF;
constexpr std::uint32_t UnicodeBase = 0x01000000;
} // namespace keysym

// Tab and both line-end characters map to their function keysyms. Other code points below 256 pass
// through as Latin-1 keysyms, and the rest get the Unicode offset, e.g. U+20AC becomes 0x010020AC.
std::uint32_t keysym_for(char32_t cp) {
  if (cp == U'\t') return keysym::Tab;
  if (cp == U'\n' || cp == U'\r') return keysym::Return;
  if (cp < 256) return cp;
  return keysym::UnicodeBase + cp;
}

} // namespace

std::shared_ptr<VncSession> VncSession::create(VncConfig config, std::shared_ptr<VncDelegate> delegate) {
  auto shared = std::make_shared<SessionShared>(std::move(delegate));
  auto channel = WriterChannel::create(shared->strand());
  // The encoding is copied before config is moved into the task, because set_quality needs it
  // later.
  std::optional<std::string> encoding = config.encoding;
  start_session_task(std::move(config), shared, channel);
  return std::shared_ptr<VncSession>(new VncSession(std::move(encoding), std::move(channel), std::move(shared)));
}

VncSession::VncSession(std::optional<std::string> encoding, std::shared_ptr<WriterChannel> channel,
                       std::shared_ptr<SessionShared> shared)
    : encoding_(std::move(encoding)), channel_(std::move(channel)), shared_(std::move(shared)) {}

VncSession::~VncSession() { disconnect(); }

void VncSession::queue(const std::vector<std::uint8_t>& message) { channel_->send(message); }

bool VncSession::take_frame(FrameSink& sink) {
  // Cleared first, so a flag that is set again while the frame is being taken stays set.
  shared_->frame_pending.store(false);
  std::span<std::uint8_t> black;
  // The read loop waits for the lock to apply the next change; a picture
  // that is all black is filled after letting go of it.
  const bool taken = shared_->lock_framebuffer()->take_dirty(sink, &black);
  Framebuffer::fill_black(black);
  return taken;
}

std::optional<FrameUpdate> VncSession::take_frame() {
  FrameUpdateSink sink;
  if (!take_frame(sink)) return std::nullopt;
  return std::move(sink.update);
}

VncStats VncSession::stats() {
  // The rates are computed from the received-byte counter as read at this moment.
  return shared_->with_stats(
      [&](SessionStats& s) { return s.sample(SessionStats::Clock::now(), shared_->received()->load()); });
}

void VncSession::pointer(std::uint32_t x, std::uint32_t y, std::uint8_t buttons) {
  {
    std::lock_guard lock(buttons_mutex_);
    // Remembered so that scroll sends its wheel clicks with the same buttons still held.
    buttons_ = buttons;
  }
  queue(msg_pointer(clamp_u16(x), clamp_u16(y), buttons));
}

void VncSession::scroll(std::uint32_t x, std::uint32_t y, std::int32_t steps, bool horizontal) {
  std::uint8_t held;
  {
    std::lock_guard lock(buttons_mutex_);
    held = buttons_;
  }
  // The magnitude is taken in 64 bits so that INT32_MIN cannot overflow. For example, steps -3
  // vertical gives 3 clicks of WheelDown, and steps 0 sends nothing.
  const std::int64_t clicks = std::min<std::int64_t>(std::llabs(static_cast<std::int64_t>(steps)), kMaxWheelClicks);
  const std::uint8_t wheel = horizontal ? (steps > 0 ? button::WheelLeft : button::WheelRight)
                                        : (steps > 0 ? button::WheelUp : button::WheelDown);
  for (std::int64_t i = 0; i < clicks; ++i) {
    // Each click is a press with the wheel bit added to the held mask, followed by a return to the
    // held mask alone.
    queue(msg_pointer(clamp_u16(x), clamp_u16(y), static_cast<std::uint8_t>(held | wheel)));
    queue(msg_pointer(clamp_u16(x), clamp_u16(y), held));
  }
}

void VncSession::key(std::uint32_t keysym, bool down) { queue(msg_key(keysym, down)); }

void VncSession::type_text(std::string_view text) {
  for (char32_t cp : utf8_code_points(text)) {
    const std::uint32_t sym = keysym_for(cp);
    queue(msg_key(sym, true));
    queue(msg_key(sym, false));
  }
}

// The modifiers go down first and come up in reverse order, so Delete is pressed while Control and
// Alt are both held.
void VncSession::send_ctrl_alt_del() {
  queue(msg_key(keysym::ControlL, true));
  queue(msg_key(keysym::AltL, true));
  queue(msg_key(keysym::Delete, true));
  queue(msg_key(keysym::Delete, false));
  queue(msg_key(keysym::AltL, false));
  queue(msg_key(keysym::ControlL, false));
}

void VncSession::clipboard(std::string_view text) { queue(msg_cut_text(text)); }

void VncSession::set_quality(std::uint8_t quality) {
  // Resends the encoding list for the new quality, keeping any forced encoding, and then requests
  // the whole screen.
  queue(msg_set_encodings(encodings(quality, encoding_)));
  request_full_update();
}

void VncSession::set_desktop_size(std::uint32_t width, std::uint32_t height) {
  // Sends the screen id from the last extended desktop size rectangle, which is 0 before any
  // arrives.
  const std::uint32_t id = shared_->screen_id();
  queue(msg_set_desktop_size(static_cast<std::uint16_t>(std::clamp<std::uint32_t>(width, 320, 8192)),
                             static_cast<std::uint16_t>(std::clamp<std::uint32_t>(height, 200, 8192)), id));
}

void VncSession::request_full_update() {
  // Asks for the whole current framebuffer from the origin, with its size clamped to 16 bits.
  const auto [width, height] = shared_->framebuffer_size();
  queue(msg_update_request(false, clamp_u16(width), clamp_u16(height)));
}

void VncSession::disconnect() {
  // closed is set first so that deliver drops every event from this point on.
  shared_->closed.store(true);
  shared_->stop().notify();
  channel_->send_close();
}

} // namespace tdw::vnc
