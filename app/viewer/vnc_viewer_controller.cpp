/*
 * Runs one viewer window: the constructor stacks the overlay card over the scroll area with the
 * canvas, adds the toolbar, timers and shortcuts, and does not connect. connectSession creates a
 * session with a fresh bridge. handleFrom drops events from older bridges, and handle routes the
 * rest to the canvas, the shared VncViewState and the overlay. A disconnect shows its reason,
 * reopens the login form, or, after a Blocked event, schedules a retry with a doubling wait.
 * Scaling, clipboard and statistics follow the toolbar, window activation and a one-second timer.
 */
#include "viewer/vnc_viewer_controller.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QStackedLayout>
#include <QWindow>
#include <algorithm>

#include "model/app_model.h"
#include "model/credential_ops.h"
#include "model/overloaded.h"
#include "model/qt_text.h"
#include "viewer/clipboard_watch.h"
#include "viewer/viewer_texts.h"
#include "viewer/vnc_canvas_view.h"
#include "viewer/vnc_overlay.h"
#include "viewer/vnc_toolbar.h"

namespace tdw::app {
namespace {

// The first content size; the constructor adds the toolbar's height to get the window height.
constexpr QSize kFirstContent(1100, 680);
// Bounds for the fit-to-window magnification in applyScale.
constexpr double kMinMagnification = 0.05;
constexpr double kMaxMagnification = 4.0;
// Cap on the retry wait in retryLater, unless the configured first wait is longer.
constexpr std::chrono::milliseconds kLongestBlockedWait = std::chrono::minutes(1);
} // namespace

// username_ and password_ start from the target and are replaced by submitCredentials. The
// clipboard count starts at its current value, so an unforced sync sends nothing until the
// clipboard changes.
VncViewerController::VncViewerController(AppModel& model, Target target, Wiring wiring)
    : model_(model),
      target_(std::move(target)),
      wiring_(std::move(wiring)),
      username_(target_.username),
      password_(target_.password),
      state_(new VncViewState(this)),
      canvas_(new VncCanvasView),
      scroll_area_(new QScrollArea),
      scale_to_fit_(model.settings().vnc_scale_to_fit),
      quality_(model.settings().vnc_quality),
      next_blocked_wait_(wiring_.blocked_wait),
      last_clipboard_change_(ClipboardWatch::shared().changeCount()) {
  canvas_->setCommandAsControl(model.settings().vnc_command_as_ctrl);
  setObjectName(QStringLiteral("vncViewer"));
  // Closing keeps the object alive. closeEvent ends the session and on_close_ tells the owner.
  setAttribute(Qt::WA_DeleteOnClose, false);
  setSubtitle(viewer_text::hostSubtitle(qs(target_.host)));
  QPalette black = palette();
  black.setColor(QPalette::Window, Qt::black);

  // The overlay shows the host as host:port, for example port 5900 gives host:5900.
  state_->setHost(qs(target_.host) + QLatin1Char(':') + QString::number(target_.port));
  state_->setUsername(qs(target_.username.value_or(std::string())));

  // The scroll area keeps a smaller remote screen centred on black.
  scroll_area_->setObjectName(QStringLiteral("vncScrollArea"));
  scroll_area_->setFrameShape(QFrame::NoFrame);
  scroll_area_->setAlignment(Qt::AlignCenter);
  scroll_area_->setWidgetResizable(false);
  scroll_area_->setPalette(black);
  scroll_area_->viewport()->setPalette(black);
  scroll_area_->viewport()->setAutoFillBackground(true);
  scroll_area_->setWidget(canvas_);
  scroll_area_->viewport()->installEventFilter(this);

  // The overlay's callbacks hold a QPointer, so one that runs after this window is destroyed does
  // nothing.
  QPointer<VncViewerController> self(this);
  overlay_ = new VncOverlay(*state_, VncOverlayActions{[self] {
                                                         if (self) self->reconnect();
                                                       },
                                                       [self] {
                                                         if (self) self->close();
                                                       },
                                                       [self] {
                                                         if (self) self->submitCredentials();
                                                       }});

  auto* container = new QWidget;
  container->setPalette(black);
  container->setAutoFillBackground(true);
  auto* stack = new QStackedLayout(container);
  // StackAll keeps the scroll area visible under the overlay, and making the overlay current puts
  // it on top.
  stack->setStackingMode(QStackedLayout::StackAll);
  stack->addWidget(scroll_area_);
  stack->addWidget(overlay_);
  stack->setCurrentWidget(overlay_);
  setCentralWidget(container);

  toolbar_ = new VncToolbar(*this, this);
  addToolBar(Qt::TopToolBarArea, toolbar_);
  setContextMenuPolicy(Qt::NoContextMenu);
  addLocalShortcuts();

  connect(&stats_timer_, &QTimer::timeout, this, &VncViewerController::updateStats);
  stats_timer_.setInterval(1000);
  // The retry timer fires once per refusal. The countdown timer rewrites the remaining seconds
  // every second until the retry's timeout stops it.
  retry_timer_.setSingleShot(true);
  retry_timer_.setTimerType(Qt::PreciseTimer);
  connect(&retry_timer_, &QTimer::timeout, this, [this] {
    countdown_timer_.stop();
    reconnect();
  });
  countdown_timer_.setInterval(1000);
  connect(&countdown_timer_, &QTimer::timeout, this, &VncViewerController::showRetryCountdown);

  // Sizes and centres the window before any framebuffer is known; sizeWindowIfNeeded resizes it at
  // the first connect.
  resize(kFirstContent.width(), kFirstContent.height() + toolbar_->sizeHint().height());
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
}

// Stops every timer and disconnects the session, the same teardown closeEvent does, for a window
// destroyed without being closed.
VncViewerController::~VncViewerController() {
  stats_timer_.stop();
  stopRetry();
  endSession();
}

void VncViewerController::addLocalShortcuts() {
  // The shortcuts that stay on this computer while the canvas has the
  // keyboard (everything else goes to the remote side).
  const auto add = [this](QKeyCombination keys, auto slot) {
    // Each shortcut is a window-context action of this window, so it fires while any child, the
    // canvas included, has focus.
    auto* action = new QAction(this);
    action->setShortcut(QKeySequence(keys));
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, slot);
    addAction(action);
  };
  add(Qt::META | Qt::CTRL | Qt::Key_F, [this] { toggleFullScreen(); });
  add(Qt::META | Qt::Key_W, [this] { close(); });
  // Quits the whole application, not just this window.
  add(Qt::META | Qt::Key_Q, [] { QCoreApplication::quit(); });
  add(Qt::META | Qt::Key_H, [this] { showMinimized(); });
  // Minimises every visible top-level window of the application.
  add(Qt::META | Qt::ALT | Qt::Key_M, [] {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (window->isVisible() && window->isWindow()) window->showMinimized();
    }
  });
  add(Qt::META | Qt::Key_QuoteLeft, [this] {
    // The next visible window of the application.
    QList<QWidget*> windows;
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (window->isVisible() && window->isWindow() && window->windowType() == Qt::Window) windows.append(window);
    }
    // For example, with visible windows A, this, B, index 1 picks B, and from the last position it
    // wraps to the first. It needs at least two windows, this one among them.
    const qsizetype index = windows.indexOf(this);
    if (windows.size() < 2 || index < 0) return;
    QWidget* next = windows[(index + 1) % windows.size()];
    next->raise();
    next->activateWindow();
  });
}

void VncViewerController::setSubtitle(const QString& subtitle) {
  // Kept for subtitle() and combined with the target's title in the window title.
  subtitle_ = subtitle;
  setWindowTitle(viewer_text::windowTitle(qs(target_.title), subtitle));
}

void VncViewerController::connectSession() {
  // A pending retry must not fire into the new session. blocked_ is cleared so that only a Blocked
  // event of this session can lead to a retry.
  stopRetry();
  blocked_ = false;
  state_->setPhase(phase::Connecting{});
  showOverlay();
  bn::VncConfig config;
  config.host = target_.host;
  config.port = target_.port;
  config.username = username_;
  config.password = password_;
  config.quality = quality_;
  config.shared = true;
  // Each session gets its own bridge, which is how handleFrom tells its events from those of a
  // replaced session.
  bridge_ = std::make_shared<VncBridge>(this, wiring_.post);
  session_ = wiring_.sessions(config, bridge_);
  canvas_->setSession(session_);
  // The timer runs from the start, but updateStats writes nothing until the phase is Connected.
  stats_timer_.start();
}

void VncViewerController::endSession() {
  // A null session is just reset; a live one is told to disconnect before the pointer is dropped.
  if (session_) session_->disconnect();
  session_.reset();
}

void VncViewerController::reconnect() {
  endSession();
  connectSession();
}

void VncViewerController::handleFrom(const VncBridge& bridge, const bn::VncEvent& event) {
  // A replaced session's late events would clear the new session from the
  // canvas and stop its statistics: only the current bridge counts.
  if (&bridge != bridge_.get()) return;
  handle(event);
}

void VncViewerController::handle(const bn::VncEvent& event) {
  std::visit(Overloaded{
                 [this](const bn::event::Connected& e) { onConnected(e); },
                 [this](const bn::event::Resized& e) {
                   // The framebuffer is resized first, because applyScale reads its size.
                   canvas_->resizeFramebuffer(static_cast<int>(e.width), static_cast<int>(e.height));
                   setSubtitle(viewer_text::resizedSubtitle(e.width, e.height));
                   applyScale();
                 },
                 [this](const bn::event::FrameReady&) {
                   // A late FrameReady after the session ended is ignored. When take_frame yields
                   // nothing, the canvas keeps its image.
                   if (!session_) return;
                   if (const auto frame = session_->take_frame()) canvas_->apply(*frame);
                 },
                 [this](const bn::event::Cursor& e) { onCursor(e); },
                 [this](const bn::event::Clipboard& e) { onClipboard(e.text); },
                 [this](const bn::event::Bell&) {
                   QApplication::beep();
                   emit bellRung();
                 },
                 [this](const bn::event::CredentialsRequired& e) {
                   // The form's message is the server's text; showOverlay moves the focus to the
                   // form.
                   state_->setPhase(phase::Credentials{e.needs_username, qs(e.message)});
                   showOverlay();
                 },
                 [this](const bn::event::Disconnected& e) { onDisconnected(e); },
                 [this](const bn::event::Blocked&) { blocked_ = true; },
             },
             event);
}

void VncViewerController::onConnected(const bn::event::Connected& connected) {
  // A successful connect resets the retry wait to the first one.
  next_blocked_wait_ = wiring_.blocked_wait;
  state_->setPhase(phase::Connected{});
  overlay_->hide();
  canvas_->resizeFramebuffer(static_cast<int>(connected.width), static_cast<int>(connected.height));
  setSubtitle(viewer_text::connectedSubtitle(connected.width, connected.height, connected.security));
  // The window is sized before applyScale, because fitting depends on the viewport size that
  // sizing changes.
  sizeWindowIfNeeded();
  applyScale();
  // Gives the keyboard to the canvas, which sends keys to the remote side.
  canvas_->setFocus(Qt::OtherFocusReason);
  // Forced, so each connect gives the remote side the local clipboard even when it has not
  // changed.
  syncClipboardToRemote(true);
}

void VncViewerController::onCursor(const bn::event::Cursor& cursor) {
  // Computed in 64 bits: a 32×32 cursor needs 4096 bytes, and the 1024 limits cap the need at 4
  // MiB.
  const std::uint64_t bytes = std::uint64_t{cursor.width} * cursor.height * 4;
  if (cursor.width > 0 && cursor.height > 0 && cursor.width <= 1024 && cursor.height <= 1024 &&
      cursor.rgba.size() >= bytes) {
    QImage image(static_cast<int>(cursor.width), static_cast<int>(cursor.height), QImage::Format_RGBA8888);
    if (!image.isNull()) {
      // Copies the RGBA data one row of width×4 bytes at a time into the image's scan lines.
      const std::size_t row = std::size_t{cursor.width} * 4;
      for (std::uint32_t y = 0; y < cursor.height; ++y) {
        std::copy_n(cursor.rgba.data() + y * row, row, image.scanLine(static_cast<int>(y)));
      }
      canvas_->setCursorImage(image, QPoint(static_cast<int>(cursor.hotspot_x), static_cast<int>(cursor.hotspot_y)));
      return;
    }
  }
  // Reached for a zero-sized or oversized cursor, for too little pixel data, or when the image
  // could not be allocated.
  canvas_->setInvisibleCursor();
}

void VncViewerController::onClipboard(const std::string& text) {
  // Remembering the text keeps syncClipboardToRemote from sending it back.
  last_remote_clipboard_ = text;
  QGuiApplication::clipboard()->setText(qs(text), QClipboard::Clipboard);
  // The count is read after the write, so this write does not look like a local change at the next
  // activation.
  last_clipboard_change_ = ClipboardWatch::shared().changeCount();
}

void VncViewerController::onDisconnected(const bn::event::Disconnected& disconnected) {
  stats_timer_.stop();
  canvas_->clearSession();
  // If the login form is already showing, it stays and is only shown again.
  if (!std::holds_alternative<phase::Credentials>(state_->phase())) {
    if (blocked_ && !closed_) {
      // A refusal after Blocked retries unless the window was closed; closeEvent sets closed_
      // before ending the session.
      retryLater();
    } else if (disconnected.auth_failed) {
      // The failed password is cleared and the form reopens with the reason as its message.
      // needs_username is true only when a non-empty username is known.
      state_->setPassword(QString());
      state_->setPhase(phase::Credentials{username_.has_value() && !username_->empty(), qs(disconnected.reason)});
    } else {
      state_->setPhase(phase::Disconnected{qs(disconnected.reason)});
    }
  }
  showOverlay();
}

void VncViewerController::retryLater() {
  const std::chrono::milliseconds wait = next_blocked_wait_;
  // The wait doubles up to the larger of one minute and the first wait. With 10 s the waits run
  // 10, 20, 40, 60, 60 s; with a first wait of 90 s they stay at 90 s.
  next_blocked_wait_ = std::min(wait * 2, std::max(kLongestBlockedWait, wiring_.blocked_wait));
  retry_timer_.start(wait);
  countdown_timer_.start();
  // Shows the countdown at once rather than a second later.
  showRetryCountdown();
}

void VncViewerController::showRetryCountdown() {
  // remainingTime is -1 for a stopped timer, and the clamp turns that into 0. Seconds round up
  // with a floor of one, so 9001 ms shows 10 and 0 ms shows 1. A changed number is a new phase
  // value and emits phaseChanged.
  const int left_ms = std::clamp(retry_timer_.remainingTime(), 0, retry_timer_.interval());
  state_->setPhase(phase::Disconnected{viewer_text::blockedRetry(std::max(1, (left_ms + 999) / 1000))});
}

void VncViewerController::stopRetry() {
  retry_timer_.stop();
  countdown_timer_.stop();
}

void VncViewerController::showOverlay() {
  overlay_->show();
  // raise puts the card above the scroll area in the stack.
  overlay_->raise();
  overlay_->focusContent();
}

void VncViewerController::sizeWindowIfNeeded() {
  // Sizes the window at the first connect only, so later connects keep the user's size. Without a
  // screen it returns without marking, and the next connect tries again.
  if (did_size_window_) return;
  QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  did_size_window_ = true;
  const QRect visible = screen->availableGeometry();
  const QSize area = scroll_area_->maximumViewportSize();
  // The height of everything in the frame that is not viewport, such as the title bar and toolbar.
  const int chrome = frameGeometry().height() - area.height();
  const QSize content = firstContentSize(canvas_->fbSize(), visible.size(), chrome);
  // Grows the window by the gap between wanted content and current viewport: a 1100×680 viewport
  // and 1280×800 content add 180×120.
  const QSize window = size() + (content - area);
  resize(window);
  // The frame is the window plus its decorations; this size centres the whole frame on the visible
  // area.
  const QSize frame = frameGeometry().size() - size() + window;
  move(visible.center() - QPoint(frame.width() / 2, frame.height() / 2));
}

void VncViewerController::applyScale() {
  const QSize fb = canvas_->fbSize();
  // A width of 0 or 1 means no usable framebuffer yet, so nothing changes.
  if (fb.width() <= 1) return;
  // Fitted, the screen never needs scroll bars (and showing them would
  // shrink the area it was fitted to).
  const Qt::ScrollBarPolicy bars = scale_to_fit_ ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded;
  scroll_area_->setHorizontalScrollBarPolicy(bars);
  scroll_area_->setVerticalScrollBarPolicy(bars);
  if (scale_to_fit_) {
    const QSize area = scroll_area_->maximumViewportSize();
    // For example, a 1100×680 viewport and a 1920×1080 framebuffer give min(0.573, 0.630) = 0.573.
    const double m = std::min(static_cast<double>(area.width()) / fb.width(),
                              static_cast<double>(area.height()) / fb.height());
    canvas_->setMagnification(std::clamp(m, kMinMagnification, kMaxMagnification), true);
  } else {
    // One framebuffer pixel on one screen pixel.
    canvas_->setMagnification(1.0 / devicePixelRatioF(), false);
  }
  // The cursor is rebuilt for the new magnification. The toolbar then shows the mode, also when
  // the change did not come from it.
  canvas_->rebuildCursor();
  toolbar_->showScale(scale_to_fit_);
}

void VncViewerController::updateStats() {
  // Outside the Connected phase the last statistics text stays.
  if (!session_ || !std::holds_alternative<phase::Connected>(state_->phase())) return;
  const QString text = viewer_text::stats(session_->stats());
  state_->setStats(text);
  toolbar_->showStats(text);
}

void VncViewerController::syncClipboardToRemote(bool force) {
  const std::int64_t count = ClipboardWatch::shared().changeCount();
  // An unforced sync sends only when the clipboard changed since the last sync or remote write.
  if (!force && count == last_clipboard_change_) return;
  // The count is recorded even when nothing is sent, so the same change is not tried again.
  last_clipboard_change_ = count;
  const QString text = QGuiApplication::clipboard()->text(QClipboard::Clipboard);
  if (text.isEmpty()) return;
  const std::string bytes = utf8(text);
  // What came from the remote side never goes back.
  if (bytes == last_remote_clipboard_) return;
  if (session_) session_->clipboard(bytes);
}

void VncViewerController::submitCredentials() {
  const QString user = state_->username();
  const QString pass = state_->password();
  // An empty username becomes no username; the password is always set, even when empty.
  username_ = user.isEmpty() ? std::nullopt : std::optional<std::string>(utf8(user));
  password_ = utf8(pass);
  if (state_->savePassword()) {
    // A failed store shows as an error toast; the connect goes ahead with what was typed.
    credential_ops::store(model_, bn::scope::Device{target_.device_key}, bn::ConnectKind::Vnc,
                          bn::Credential{utf8(user), utf8(pass)});
  }
  // Reconnects with the typed values whether or not storing them succeeded.
  reconnect();
}

void VncViewerController::setScaleToFit(bool fit) {
  scale_to_fit_ = fit;
  applyScale();
}

void VncViewerController::setQuality(std::uint8_t quality) {
  // quality_ also applies to later sessions. showQuality fixes the menu's checks, since a click
  // toggled only its own entry.
  quality_ = quality;
  toolbar_->showQuality(quality);
  if (session_) session_->set_quality(quality);
}

void VncViewerController::sendCtrlAltDel() {
  if (session_) session_->send_ctrl_alt_del();
}

void VncViewerController::sendClipboard() { syncClipboardToRemote(true); }

void VncViewerController::typeClipboard() {
  const QString text = QGuiApplication::clipboard()->text(QClipboard::Clipboard);
  // Sends the text as keystrokes instead of as a clipboard transfer.
  if (!text.isEmpty() && session_) session_->type_text(utf8(text));
}

void VncViewerController::resizeRemote() {
  // Asks for the viewport in device pixels: 1100×680 at a ratio of 1.5 asks for 1650×1020.
  const QSize area = scroll_area_->maximumViewportSize();
  const double factor = devicePixelRatioF();
  if (session_) {
    session_->set_desktop_size(static_cast<std::uint32_t>(std::max(0.0, area.width() * factor)),
                               static_cast<std::uint32_t>(std::max(0.0, area.height() * factor)));
  }
}

void VncViewerController::toggleFullScreen() {
  if (isFullScreen()) {
    showNormal();
  } else {
    showFullScreen();
  }
}

void VncViewerController::closeEvent(QCloseEvent* event) {
  QMainWindow::closeEvent(event);
  // Runs the teardown once; an ignored close or a second close does nothing more.
  if (!event->isAccepted() || closed_) return;
  closed_ = true;
  stats_timer_.stop();
  stopRetry();
  endSession();
  canvas_->clearSession();
  // exchange clears the callback before it runs, so it cannot run twice.
  if (auto action = std::exchange(on_close_, nullptr)) action();
}

void VncViewerController::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() != QEvent::ActivationChange) return;
  if (isActiveWindow()) {
    // Unforced, so only a clipboard change made while another window was active is sent.
    syncClipboardToRemote(false);
  } else {
    // Nothing stays pressed on the remote side while another window types.
    canvas_->releaseAll();
  }
}

void VncViewerController::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (QWindow* window = windowHandle()) {
    // UniqueConnection keeps repeated shows from connecting twice. A move to another screen refits
    // for that screen's pixel ratio.
    connect(window, &QWindow::screenChanged, this, &VncViewerController::applyScale, Qt::UniqueConnection);
  }
}

bool VncViewerController::eventFilter(QObject* watched, QEvent* event) {
  // A viewport resize refits only in fit mode. The filter never consumes the event.
  if (watched == scroll_area_->viewport() && event->type() == QEvent::Resize && scale_to_fit_) applyScale();
  return QMainWindow::eventFilter(watched, event);
}

} // namespace tdw::app
