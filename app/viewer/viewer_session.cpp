/*
 * Drives one remote session from the main thread. connectSession() builds the config and a fresh
 * VncBridge, and the wiring's factory makes the session. The bridge's events reach handleFrom(),
 * which drops those of replaced bridges and dispatches the rest. Frames are taken off the main
 * thread with at most one take in flight, and later announcements are folded into one follow-up. A
 * disconnect leads to a retry with a growing wait when blocked, the credentials form after failed
 * authentication, or a plain disconnected phase. The clipboard is synced both ways, and
 * last_remote_clipboard_ stops echoes.
 */
#include "viewer/viewer_session.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <algorithm>
#include <utility>

#include "model/app_model.h"
#include "model/credential_ops.h"
#include "model/overloaded.h"
#include "model/qt_text.h"
#include "viewer/clipboard_watch.h"
#include "viewer/viewer_texts.h"

namespace tdw::app {
namespace {

// This caps the doubling wait, unless the configured blocked_wait is itself longer.
constexpr std::chrono::milliseconds kLongestBlockedWait = std::chrono::minutes(1);

} // namespace

ViewerSession::ViewerSession(AppModel& model, Target target, Wiring wiring, QObject* parent)
    : QObject(parent),
      model_(model),
      target_(std::move(target)),
      wiring_(std::move(wiring)),
      username_(target_.username),
      password_(target_.password),
      state_(new VncViewState(this)),
      quality_(model.settings().vnc_quality),
      next_blocked_wait_(wiring_.blocked_wait),
      last_clipboard_change_(ClipboardWatch::shared().changeCount()) {
  // Shown as host and port, e.g. "pc:5900".
  state_->setHost(qs(target_.host) + QLatin1Char(':') + QString::number(target_.port));
  state_->setUsername(qs(target_.username.value_or(std::string())));

  connect(&stats_timer_, &QTimer::timeout, this, &ViewerSession::updateStats);
  // Statistics refresh once a second; the timer is started in connectSession() and stopped on
  // every kind of end.
  stats_timer_.setInterval(1000);
  retry_timer_.setSingleShot(true);
  retry_timer_.setTimerType(Qt::PreciseTimer);
  // The countdown is stopped before reconnecting, so it cannot overwrite the Connecting phase.
  connect(&retry_timer_, &QTimer::timeout, this, [this] {
    countdown_timer_.stop();
    reconnect();
  });
  countdown_timer_.setInterval(1000);
  connect(&countdown_timer_, &QTimer::timeout, this, &ViewerSession::showRetryCountdown);
}

ViewerSession::~ViewerSession() {
  stats_timer_.stop();
  stopRetry();
  endSession();
}

void ViewerSession::connectSession() {
  stopRetry();
  blocked_ = false;
  state_->setPhase(phase::Connecting{});
  bn::VncConfig config;
  config.host = target_.host;
  config.port = target_.port;
  config.username = username_;
  config.password = password_;
  config.quality = quality_;
  config.shared = true;
  // A new bridge for each connect makes the old bridge's late events recognisable in handleFrom().
  bridge_ = std::make_shared<VncBridge>(this, wiring_.post, wiring_.pictures);
  bridge_->setCursorScale(cursor_scale_);
  session_ = wiring_.sessions(config, bridge_);
  stats_timer_.start();
  emit started();
}

void ViewerSession::endSession() {
  // The session is disconnected before the last reference here is dropped.
  if (session_) session_->disconnect();
  session_.reset();
}

void ViewerSession::reconnect() {
  endSession();
  connectSession();
}

void ViewerSession::close() {
  // closed_ keeps onDisconnected() from scheduling a retry after the viewer was closed.
  closed_ = true;
  stats_timer_.stop();
  stopRetry();
  endSession();
}

void ViewerSession::handleFrom(const VncBridge& bridge, const bn::VncEvent& event,
                               const std::shared_ptr<const CursorShape>& cursor) {
  // A replaced session's late events would clear the new session from the
  // canvas and stop its statistics: only the current bridge counts.
  if (&bridge != bridge_.get()) return;
  handle(event, cursor);
}

void ViewerSession::handle(const bn::VncEvent& event, const std::shared_ptr<const CursorShape>& cursor) {
  std::visit(Overloaded{
                 [this](const bn::event::Connected& e) { onConnected(e); },
                 [this](const bn::event::Resized& e) { emit resized(e.width, e.height); },
                 [this](const bn::event::FrameReady&) { takeFrame(); },
                 [this, &cursor](const bn::event::Cursor& e) { emit cursorChanged(e, cursor); },
                 [this](const bn::event::Clipboard& e) { onClipboard(e.text); },
                 [this](const bn::event::Bell&) { emit bellRung(); },
                 [this](const bn::event::CredentialsRequired& e) {
                   state_->setPhase(phase::Credentials{e.needs_username, qs(e.message)});
                   emit credentialsRequired();
                 },
                 [this](const bn::event::Disconnected& e) { onDisconnected(e); },
                 [this](const bn::event::Blocked&) { blocked_ = true; },
             },
             event);
}

void ViewerSession::takeFrame() {
  // Nothing more is taken from a session that ended for lack of memory.
  if (!session_ || !bridge_) return;
  // While a take is running, further FrameReady events only set a flag, and frameTaken() takes
  // once more.
  if (taking_frame_) {
    frame_announced_ = true;
    return;
  }
  taking_frame_ = true;
  // The job holds its own references to the session and bridge, so a replacement on the main
  // thread cannot free them mid-take; self is a QPointer and is checked back on the main thread.
  bn::Job take = [self = QPointer<ViewerSession>(this), session = session_, bridge = bridge_, post = wiring_.post,
                  known = picture_pixels_]() mutable {
    // known is the picture size at scheduling time; memory is made only when the largest announced
    // size exceeds it.
    TakenFrame taken = takeFrameFrom(*session, bridge->largestPixels(), known);
    post([self, session = std::move(session), taken = std::move(taken)]() mutable {
      if (self) self->frameTaken(session, std::move(taken));
    });
  };
  // Without a picture executor, the take runs synchronously on the calling thread.
  if (wiring_.pictures) {
    wiring_.pictures(std::move(take));
  } else {
    take();
  }
}

void ViewerSession::frameTaken(const std::shared_ptr<bn::VncSessionApi>& from, TakenFrame taken) {
  // This is cleared even for a dropped frame, so the current session can still take its next one.
  taking_frame_ = false;
  // A frame of a replaced session, or of one that ended for lack of
  // memory, is dropped.
  if (from == session_ && bridge_) {
    if (taken.failure) {
      endShortOfMemory(*taken.failure);
    } else if (taken.frame) {
      // The known picture size only grows: after 33,177,600 pixels, a smaller screen makes no new
      // memory.
      if (taken.memory) picture_pixels_ = std::max(picture_pixels_, taken.memory->pixels());
      emit frameReady(*taken.frame, taken.memory);
    }
  }
  // The frame's buffer goes back to the core before the next one is taken.
  taken.frame.reset();
  // The flag is reset before taking again, so one take covers every announcement made meanwhile.
  if (std::exchange(frame_announced_, false)) takeFrame();
}

void ViewerSession::endShortOfMemory(const QString& reason) {
  // A second failure, or one after a replacement, does nothing.
  if (!session_ || !bridge_) return;
  stats_timer_.stop();
  session_->disconnect();
  // What the session still sends is dropped, as a replaced session's is.
  bridge_.reset();
  state_->setPhase(phase::Disconnected{reason});
  emit ended();
}

void ViewerSession::onConnected(const bn::event::Connected& connected) {
  // A successful connect resets the blocked backoff.
  next_blocked_wait_ = wiring_.blocked_wait;
  state_->setPhase(phase::Connected{});
  emit this->connected(connected);
  // Forced, so the local clipboard is offered to the new session even if it has not changed.
  syncClipboardToRemote(true);
}

void ViewerSession::onClipboard(const std::string& text) {
  last_remote_clipboard_ = text;
  QGuiApplication::clipboard()->setText(qs(text), QClipboard::Clipboard);
  // The own setText is recorded as seen, so a non-forced sync does not send it back.
  last_clipboard_change_ = ClipboardWatch::shared().changeCount();
}

void ViewerSession::onDisconnected(const bn::event::Disconnected& disconnected) {
  stats_timer_.stop();
  // While the credentials form is shown, a disconnect leaves the form as it is.
  if (!std::holds_alternative<phase::Credentials>(state_->phase())) {
    if (blocked_ && !closed_) {
      retryLater();
    } else if (disconnected.auth_failed) {
      state_->setPassword(QString());
      // The username field is asked for again only if one had been given.
      state_->setPhase(phase::Credentials{username_.has_value() && !username_->empty(), qs(disconnected.reason)});
    } else {
      state_->setPhase(phase::Disconnected{qs(disconnected.reason)});
    }
  }
  emit ended();
}

void ViewerSession::retryLater() {
  const std::chrono::milliseconds wait = next_blocked_wait_;
  // Each wait doubles the next. With a blocked_wait of 5 s: 5, 10, 20, 40, 60, 60 s.
  next_blocked_wait_ = std::min(wait * 2, std::max(kLongestBlockedWait, wiring_.blocked_wait));
  retry_timer_.start(wait);
  countdown_timer_.start();
  showRetryCountdown();
}

void ViewerSession::showRetryCountdown() {
  // remainingTime() is -1 for a stopped timer; the clamp makes that 0.
  const int left_ms = std::clamp(retry_timer_.remainingTime(), 0, retry_timer_.interval());
  // Rounds up to whole seconds and shows at least 1: 1500 ms gives (1500 + 999) / 1000 = 2.
  state_->setPhase(phase::Disconnected{viewer_text::blockedRetry(std::max(1, (left_ms + 999) / 1000)), true});
}

void ViewerSession::stopRetry() {
  retry_timer_.stop();
  countdown_timer_.stop();
}

void ViewerSession::updateStats() {
  // Statistics are shown only while connected.
  if (!session_ || !std::holds_alternative<phase::Connected>(state_->phase())) return;
  state_->setStats(viewer_text::stats(session_->stats()));
}

void ViewerSession::syncClipboardToRemote(bool force) {
  const std::int64_t count = ClipboardWatch::shared().changeCount();
  // Unforced syncs send only when the clipboard changed since the last one seen.
  if (!force && count == last_clipboard_change_) return;
  last_clipboard_change_ = count;
  const QString text = QGuiApplication::clipboard()->text(QClipboard::Clipboard);
  // An empty clipboard is never sent.
  if (text.isEmpty()) return;
  const std::string bytes = utf8(text);
  // What came from the remote side never goes back.
  if (bytes == last_remote_clipboard_) return;
  if (session_) session_->clipboard(bytes);
}

void ViewerSession::submitCredentials() {
  const QString user = state_->username();
  const QString pass = state_->password();
  // A server that asked for credentials would only be shown a connection
  // that has none to give, and a TigerVNC server counts each such one
  // against this computer: the form stays, with a hint.
  if (const auto* asked = std::get_if<phase::Credentials>(&state_->phase())) {
    const bool needs_username = asked->needs_username;
    const bool username_missing = needs_username && user.isEmpty();
    // A missing username counts only when the server asked for one.
    if (username_missing || pass.isEmpty()) {
      state_->setPhase(
          phase::Credentials{needs_username, viewer_text::missingCredentials(username_missing, pass.isEmpty())});
      return;
    }
  }
  // An empty username is passed on as none.
  username_ = user.isEmpty() ? std::nullopt : std::optional<std::string>(utf8(user));
  password_ = utf8(pass);
  if (state_->savePassword()) {
    // A failed store shows as an error toast; the connect goes ahead with what was typed.
    credential_ops::store(model_, bn::scope::Device{target_.device_key}, bn::ConnectKind::Vnc,
                          bn::Credential{utf8(user), utf8(pass)});
  }
  // The new credentials take effect only through a fresh session.
  reconnect();
}

void ViewerSession::setQuality(std::uint8_t quality) {
  quality_ = quality;
  // Kept in quality_ so that the next connect uses it too.
  if (session_) session_->set_quality(quality);
}

void ViewerSession::sendCtrlAltDel() {
  if (session_) session_->send_ctrl_alt_del();
}

void ViewerSession::sendClipboard() { syncClipboardToRemote(true); }

void ViewerSession::typeClipboard() {
  const QString text = QGuiApplication::clipboard()->text(QClipboard::Clipboard);
  if (!text.isEmpty() && session_) session_->type_text(utf8(text));
}

void ViewerSession::setCursorScale(double scale) {
  cursor_scale_ = scale;
  // Kept in cursor_scale_ so that connectSession() hands it to each new bridge.
  if (bridge_) bridge_->setCursorScale(scale);
}

void ViewerSession::setRemoteSize(std::uint32_t width, std::uint32_t height) {
  if (session_) session_->set_desktop_size(width, height);
}

} // namespace tdw::app
