#pragma once

// One built-in viewer window: the remote screen in a scroll area with the
// overlay card over it and the toolbar on top. It owns the window's session
// and that session's event receiver, turns the session's events into what
// the window shows, scales the remote screen, keeps the statistics text,
// exchanges clipboard text with the remote side, submits credentials and
// reconnects, by itself too after a server has turned this computer away
// for a while.

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "tidewell/result.h"
#include "tidewell/vnc.h"
#include "tidewell/vnc_session.h"
#include "viewer/vnc_bridge.h"
#include "viewer/vnc_view_state.h"

class QScrollArea;

namespace tdw::app {

namespace bn = tdw::bindings;

class AppModel;
class VncCanvasView;
class VncOverlay;
class VncToolbar;

class VncViewerController final : public QMainWindow {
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
  };

  // Builds the window from the model's current viewer settings; does not connect.
  VncViewerController(AppModel& model, Target target, Wiring wiring);
  ~VncViewerController() override;

  const std::string& deviceKey() const { return target_.device_key; }
  // Runs once when the window closes.
  void setOnClose(std::function<void()> action) { on_close_ = std::move(action); }

  // Starts a new session with the window's host, port, credentials and
  // quality. The caller has ended the previous one.
  void connectSession();
  // Ends the session and connects again.
  void reconnect();
  // An event of the session behind `bridge`; events of a replaced session
  // are dropped.
  void handleFrom(const VncBridge& bridge, const bn::VncEvent& event);

  void applyScale();
  void updateStats();
  void syncClipboardToRemote(bool force);
  void submitCredentials();

  // ---- the toolbar's actions
  void setScaleToFit(bool fit);
  void setQuality(std::uint8_t quality);
  void sendCtrlAltDel();
  void sendClipboard();
  void typeClipboard();
  void resizeRemote();
  void toggleFullScreen();

  // ---- state
  VncViewState& state() const { return *state_; }
  VncCanvasView& canvas() const { return *canvas_; }
  QScrollArea& scrollArea() const { return *scroll_area_; }
  VncOverlay& overlay() const { return *overlay_; }
  VncToolbar& toolbar() const { return *toolbar_; }
  bn::VncSessionApi* session() const { return session_.get(); }
  bool scaleToFit() const { return scale_to_fit_; }
  std::uint8_t quality() const { return quality_; }
  const QString& subtitle() const { return subtitle_; }
  bool statsTimerActive() const { return stats_timer_.isActive(); }
  // A new attempt after the server turned this computer away is under way.
  bool retryPending() const { return retry_timer_.isActive(); }

 signals:
  // The remote side rang its bell (the desktop beeps as well).
  void bellRung();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void handle(const bn::VncEvent& event);
  void onConnected(const bn::event::Connected& connected);
  void onCursor(const bn::event::Cursor& cursor);
  void onClipboard(const std::string& text);
  void onDisconnected(const bn::event::Disconnected& disconnected);
  void retryLater();
  void showRetryCountdown();
  void stopRetry();
  void endSession();
  void sizeWindowIfNeeded();
  void setSubtitle(const QString& subtitle);
  void showOverlay();
  void addLocalShortcuts();

  AppModel& model_;
  const Target target_;
  const Wiring wiring_;
  std::optional<std::string> username_;
  std::optional<std::string> password_;
  std::function<void()> on_close_;
  std::shared_ptr<bn::VncSessionApi> session_;
  std::shared_ptr<VncBridge> bridge_;
  VncViewState* state_;
  VncCanvasView* canvas_;
  QScrollArea* scroll_area_;
  VncOverlay* overlay_;
  VncToolbar* toolbar_;
  bool scale_to_fit_;
  std::uint8_t quality_;
  QTimer stats_timer_;
  // Connecting again after the server turned this computer away: the wait,
  // and the countdown shown meanwhile.
  QTimer retry_timer_;
  QTimer countdown_timer_;
  std::chrono::milliseconds next_blocked_wait_;
  bool blocked_ = false;
  std::int64_t last_clipboard_change_;
  std::string last_remote_clipboard_;
  bool did_size_window_ = false;
  bool closed_ = false;
  QString subtitle_;
};

} // namespace tdw::app
