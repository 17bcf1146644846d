#pragma once

// The connection behind one viewer window: it owns the bindings' session and
// that session's event receiver, keeps the window's observable state (phase,
// login form, statistics), exchanges clipboard text with the remote side,
// submits credentials and reconnects, by itself too after a server has
// turned this computer away for a while. It shows nothing: what the window
// has to draw arrives through its signals.

#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "tidewell/result.h"
#include "tidewell/vnc.h"
#include "tidewell/vnc_session.h"
#include "viewer/cursor_shape.h"
#include "viewer/picture_memory.h"
#include "viewer/taken_frame.h"
#include "viewer/vnc_bridge.h"
#include "viewer/vnc_view_state.h"

namespace tdw::app {

namespace bn = tdw::bindings;

class AppModel;

class ViewerSession final : public QObject {
  Q_OBJECT
 public:
  struct Target {
    std::string title;
    std::string host;
    std::uint16_t port = 0;
    std::optional<std::string> username;
    std::optional<std::string> password;
    std::string device_key;
  };
  // Where sessions come from and how their events reach the main thread.
  struct Wiring {
    SessionFactory sessions;
    bn::Executor post;
    // The first wait before connecting again when the server turns this
    // computer away (TigerVNC blocks for 10 s at first, doubling the time
    // with every further failure); each further refusal doubles the wait,
    // up to a minute.
    std::chrono::milliseconds blocked_wait = std::chrono::seconds(10);
    // Where frames are taken from the session, together with the memory of
    // a picture larger than any before, and where cursor images are shaped
    // (pictureWorker()); none does both at once on the main thread
    // (recording sessions of tests).
    bn::Executor pictures;
  };

  // Takes the image quality from the model's current viewer settings; does
  // not connect.
  ViewerSession(AppModel& model, Target target, Wiring wiring, QObject* parent = nullptr);
  ~ViewerSession() override;

  const Target& target() const { return target_; }
  const std::string& deviceKey() const { return target_.device_key; }

  // Starts a new session with the target's host, port, credentials and the
  // quality. The caller has ended the previous one.
  void connectSession();
  // Ends the session and connects again.
  void reconnect();
  // Ends the session for good: the window has closed, and a server that
  // turned this computer away is not tried again.
  void close();
  // An event of the session behind `bridge`; events of a replaced session
  // are dropped.
  // `cursor` is the shape of a cursor event made off the main thread.
  void handleFrom(const VncBridge& bridge, const bn::VncEvent& event,
                  const std::shared_ptr<const CursorShape>& cursor = nullptr);

  void updateStats();
  void syncClipboardToRemote(bool force);
  void submitCredentials();
  void setQuality(std::uint8_t quality);
  void sendCtrlAltDel();
  void sendClipboard();
  void typeClipboard();
  // Asks the server for a remote screen of that many pixels.
  void setRemoteSize(std::uint32_t width, std::uint32_t height);
  // There is no memory for the remote screen: ends the session, shows
  // `reason` (viewer_text::noMemoryForScreen()) on the card, and drops
  // whatever the session still sends. Nothing after the first time.
  void endShortOfMemory(const QString& reason);
  // The scale the remote cursor is shown at (cursorScale()), for shaping
  // the next ones.
  void setCursorScale(double scale);

  // ---- state
  VncViewState& state() const { return *state_; }
  // The bindings' session; an ended one stays until the next connect.
  const std::shared_ptr<bn::VncSessionApi>& vnc() const { return session_; }
  std::uint8_t quality() const { return quality_; }
  bool statsTimerActive() const { return stats_timer_.isActive(); }
  // A new attempt after the server turned this computer away is under way.
  bool retryPending() const { return retry_timer_.isActive(); }

 signals:
  // A new session is being set up; its input goes to vnc().
  void started();
  // The remote screen is there (the phase is Connected already).
  void connected(const bn::event::Connected& connected);
  void resized(std::uint32_t width, std::uint32_t height);
  // A changed rectangle of the remote screen; `memory` comes with the first
  // frame of a picture larger than any before, made off the main thread.
  void frameReady(const bn::FrameUpdate& frame, const std::shared_ptr<PictureMemory>& memory);
  // `shape` is null when the cursor was not shaped yet.
  void cursorChanged(const bn::event::Cursor& cursor, const std::shared_ptr<const CursorShape>& shape);
  // The remote side rang its bell.
  void bellRung();
  // The server wants credentials (the phase says which).
  void credentialsRequired();
  // The connection has ended (the phase says why, or counts down to the
  // next attempt).
  void ended();

 private:
  void handle(const bn::VncEvent& event, const std::shared_ptr<const CursorShape>& cursor);
  // Takes the changed rectangle where the wiring says, one at a time: a
  // frame announced while one is being taken is taken right after it.
  void takeFrame();
  void frameTaken(const std::shared_ptr<bn::VncSessionApi>& from, TakenFrame taken);
  void onConnected(const bn::event::Connected& connected);
  void onClipboard(const std::string& text);
  void onDisconnected(const bn::event::Disconnected& disconnected);
  void retryLater();
  void showRetryCountdown();
  void stopRetry();
  void endSession();

  AppModel& model_;
  const Target target_;
  const Wiring wiring_;
  std::optional<std::string> username_;
  std::optional<std::string> password_;
  std::shared_ptr<bn::VncSessionApi> session_;
  std::shared_ptr<VncBridge> bridge_;
  VncViewState* state_;
  std::uint8_t quality_;
  QTimer stats_timer_;
  // Connecting again after the server turned this computer away: the wait,
  // and the countdown shown meanwhile.
  QTimer retry_timer_;
  QTimer countdown_timer_;
  std::chrono::milliseconds next_blocked_wait_;
  bool blocked_ = false;
  double cursor_scale_ = 1.0;
  bool taking_frame_ = false;
  bool frame_announced_ = false;
  // Pixels of the largest picture memory handed out with a frame.
  std::size_t picture_pixels_ = 0;
  std::int64_t last_clipboard_change_;
  std::string last_remote_clipboard_;
  bool closed_ = false;
};

} // namespace tdw::app
