/*
 * Builds and runs one viewer window: the session is made first, and its signals are followed so
 * that the canvas, overlay card, toolbar and title show each phase. Starting a session hands it to
 * the canvas and shows the card, connecting hides the card and sizes the window once, and ending
 * takes the session from the canvas. The scale is worked out again whenever fitting is toggled,
 * the viewport is resized, the window changes screen or the remote screen changes size. Closing
 * ends the session for good and runs the close action once.
 */
#include "viewer/viewer_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QStackedLayout>
#include <QWindow>
#include <algorithm>

#include "model/app_model.h"
#include "model/qt_text.h"
#include "viewer/viewer_texts.h"
#include "viewer/vnc_canvas_view.h"
#include "viewer/vnc_overlay.h"
#include "viewer/vnc_toolbar.h"

namespace tdw::app {
namespace {

// The screen area's size until the remote screen's size is known; the toolbar's height is added on
// top.
constexpr QSize kFirstContent(1100, 680);
// Bounds for the fitted magnification only; unfitted, the magnification follows the device pixel
// ratio.
constexpr double kMinMagnification = 0.05;
constexpr double kMaxMagnification = 4.0;

} // namespace

// The session is created first, as the window's child, because the overlay and toolbar below read
// its state and quality.
ViewerWindow::ViewerWindow(AppModel& model, ViewerSession::Target target, ViewerSession::Wiring wiring)
    : session_(new ViewerSession(model, std::move(target), std::move(wiring), this)),
      canvas_(new VncCanvasView),
      scroll_area_(new QScrollArea),
      scale_to_fit_(model.settings().vnc_scale_to_fit) {
  canvas_->setCommandAsControl(model.settings().vnc_command_as_ctrl);
  setObjectName(QStringLiteral("vncViewer"));
  // Closing does not delete the window; whoever holds the window deletes it.
  setAttribute(Qt::WA_DeleteOnClose, false);
  setSubtitle(viewer_text::hostSubtitle(qs(session_->target().host)));
  QPalette black = palette();
  black.setColor(QPalette::Window, Qt::black);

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

  // The card's buttons may fire after the window is gone, so each checks this guarded pointer
  // first.
  QPointer<ViewerWindow> self(this);
  overlay_ = new VncOverlay(session_->state(), VncOverlayActions{[self] {
                                                                   if (self) self->session().reconnect();
                                                                 },
                                                                 [self] {
                                                                   if (self) self->close();
                                                                 },
                                                                 [self] {
                                                                   if (self) self->session().submitCredentials();
                                                                 }});

  auto* container = new QWidget;
  container->setPalette(black);
  container->setAutoFillBackground(true);
  auto* stack = new QStackedLayout(container);
  // Both children are visible at once, with the card lying over the remote screen instead of
  // replacing it.
  stack->setStackingMode(QStackedLayout::StackAll);
  stack->addWidget(scroll_area_);
  stack->addWidget(overlay_);
  stack->setCurrentWidget(overlay_);
  setCentralWidget(container);

  // Wraps each toolbar action so that it runs on the window only while the window exists, passing
  // on whatever arguments the toolbar gives.
  const auto act = [self](auto action) {
    return [self, action](auto... args) {
      if (self) action(*self, args...);
    };
  };
  toolbar_ = new VncToolbar(
      VncToolbarActions{
          act([](ViewerWindow& w, bool fit) { w.setScaleToFit(fit); }),
          act([](ViewerWindow& w, std::uint8_t quality) { w.setQuality(quality); }),
          act([](ViewerWindow& w) { w.session().sendCtrlAltDel(); }),
          act([](ViewerWindow& w) { w.session().sendClipboard(); }),
          act([](ViewerWindow& w) { w.session().typeClipboard(); }),
          act([](ViewerWindow& w) { w.resizeRemote(); }),
          act([](ViewerWindow& w) { w.session().reconnect(); }),
          act([](ViewerWindow& w) { w.toggleFullScreen(); }),
      },
      this);
  toolbar_->showScale(scale_to_fit_);
  toolbar_->showQuality(session_->quality());
  addToolBar(Qt::TopToolBarArea, toolbar_);
  setContextMenuPolicy(Qt::NoContextMenu);
  addLocalShortcuts();
  followSession();

  // A provisional size, later corrected by sizeWindowIfNeeded() once the remote screen is known.
  resize(kFirstContent.width(), kFirstContent.height() + toolbar_->sizeHint().height());
  // Centres the provisional window on the primary screen's available area; with no screen it stays
  // where it is.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
}

ViewerWindow::~ViewerWindow() = default;

void ViewerWindow::followSession() {
  ViewerSession* s = session_;
  // The card shows over the canvas while the new session comes up, and the canvas sends its input
  // to the new session.
  connect(s, &ViewerSession::started, this, [this] {
    showOverlay();
    canvas_->setSession(session_->vnc());
  });
  connect(s, &ViewerSession::connected, this, &ViewerWindow::onConnected);
  connect(s, &ViewerSession::resized, this, &ViewerWindow::onResized);
  connect(s, &ViewerSession::frameReady, this,
          [this](const bn::FrameUpdate& frame, const std::shared_ptr<PictureMemory>& memory) {
            // When the canvas cannot hold a frame's picture, the session is ended with the
            // no-memory reason.
            if (!canvas_->apply(frame, memory)) showNoMemoryFor(frame.fb_width, frame.fb_height);
          });
  connect(s, &ViewerSession::cursorChanged, this, &ViewerWindow::onCursor);
  // The desktop beeps as well.
  connect(s, &ViewerSession::bellRung, this, [] { QApplication::beep(); });
  connect(s, &ViewerSession::credentialsRequired, this, &ViewerWindow::showOverlay);
  // The canvas drops the ended session so no input reaches it, and the card shows why it ended.
  connect(s, &ViewerSession::ended, this, [this] {
    canvas_->clearSession();
    showOverlay();
  });
  // Each change of the statistics is shown on the toolbar at once.
  connect(&s->state(), &VncViewState::statsChanged, this, [this] { toolbar_->showStats(session_->state().stats()); });
}

void ViewerWindow::addLocalShortcuts() {
  // The shortcuts that stay on this computer while the canvas has the
  // keyboard (everything else goes to the remote side).
  const auto add = [this](QKeyCombination keys, auto slot) {
    // Window-wide context: the shortcut works whichever widget of this window has focus, the
    // canvas included.
    auto* action = new QAction(this);
    action->setShortcut(QKeySequence(keys));
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, slot);
    addAction(action);
  };
  add(Qt::META | Qt::CTRL | Qt::Key_F, [this] { toggleFullScreen(); });
  add(Qt::META | Qt::Key_W, [this] { close(); });
  add(Qt::META | Qt::Key_Q, [] { QCoreApplication::quit(); });
  add(Qt::META | Qt::Key_H, [this] { showMinimized(); });
  // Minimises every visible top-level window of the application, not only this one.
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
    // Example: with three windows and this one at index 2, the window at index 0 is raised.
    const qsizetype index = windows.indexOf(this);
    // With fewer than two windows, or this one not among them, nothing is raised.
    if (windows.size() < 2 || index < 0) return;
    QWidget* next = windows[(index + 1) % windows.size()];
    next->raise();
    next->activateWindow();
  });
}

void ViewerWindow::setSubtitle(const QString& subtitle) {
  subtitle_ = subtitle;
  // The title is always the device's title plus the latest subtitle.
  setWindowTitle(viewer_text::windowTitle(qs(session_->target().title), subtitle));
}

void ViewerWindow::onConnected(const bn::event::Connected& connected) {
  overlay_->hide();
  // The framebuffer may fail to be allocated; the subtitle is still set before the no-memory path
  // is taken.
  const bool shown = canvas_->resizeFramebuffer(static_cast<int>(connected.width), static_cast<int>(connected.height));
  setSubtitle(viewer_text::connectedSubtitle(connected.width, connected.height, connected.security));
  if (!shown) {
    showNoMemoryFor(connected.width, connected.height);
    return;
  }
  // Sizing happens only for the first connection, so reconnecting keeps the size the user gave the
  // window.
  sizeWindowIfNeeded();
  applyScale();
  // Focus on the canvas sends the keyboard to the remote side.
  canvas_->setFocus(Qt::OtherFocusReason);
}

void ViewerWindow::onResized(std::uint32_t width, std::uint32_t height) {
  // A frame taken after the change may have brought the picture to this
  // size already; starting it again would only blacken what it shows.
  if (canvas_->fbSize() != QSize(static_cast<int>(width), static_cast<int>(height)) &&
      !canvas_->resizeFramebuffer(static_cast<int>(width), static_cast<int>(height))) {
    showNoMemoryFor(width, height);
  }
  setSubtitle(viewer_text::resizedSubtitle(width, height));
  applyScale();
}

void ViewerWindow::onCursor(const bn::event::Cursor& cursor, const std::shared_ptr<const CursorShape>& shape) {
  // A shape made off the main thread is used as is; otherwise the cursor is shaped here at the
  // scale of the current magnification.
  canvas_->setCursorShape(shape ? shape : shapeCursor(cursor, cursorScale(canvas_->magnification())));
}

void ViewerWindow::showNoMemoryFor(std::uint32_t width, std::uint32_t height) {
  session_->endShortOfMemory(viewer_text::noMemoryForScreen(width, height));
}

void ViewerWindow::showOverlay() {
  overlay_->show();
  overlay_->raise();
  overlay_->focusContent();
}

void ViewerWindow::sizeWindowIfNeeded() {
  // Runs once per window, and only once a screen is known.
  if (did_size_window_) return;
  QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  did_size_window_ = true;
  const QRect visible = screen->availableGeometry();
  // The viewport's size without scroll bars, the space the remote screen can fill.
  const QSize area = scroll_area_->maximumViewportSize();
  // Everything in the frame that is not screen area, such as the toolbar and the title bar.
  const int chrome = frameGeometry().height() - area.height();
  const QSize content = firstContentSize(canvas_->fbSize(), visible.size(), chrome);
  // The window grows by the difference between wanted and present area: area 1100×680 and content
  // 1280×720 add 180×40.
  const QSize window = size() + (content - area);
  resize(window);
  // The frame's size is taken as its decoration margins plus the new window size, so the window is
  // centred with its decorations.
  const QSize frame = frameGeometry().size() - size() + window;
  move(visible.center() - QPoint(frame.width() / 2, frame.height() / 2));
}

void ViewerWindow::applyScale() {
  const QSize fb = canvas_->fbSize();
  // Skipped while the framebuffer is at most one pixel wide, which is not worth scaling.
  if (fb.width() <= 1) return;
  // Fitted, the screen never needs scroll bars (and showing them would
  // shrink the area it was fitted to).
  const Qt::ScrollBarPolicy bars = scale_to_fit_ ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded;
  scroll_area_->setHorizontalScrollBarPolicy(bars);
  scroll_area_->setVerticalScrollBarPolicy(bars);
  if (scale_to_fit_) {
    const QSize area = scroll_area_->maximumViewportSize();
    // The smaller of the two ratios keeps the whole screen visible: area 1000×600 and framebuffer
    // 1920×1080 give min(0.52, 0.56) = 0.52.
    const double m = std::min(static_cast<double>(area.width()) / fb.width(),
                              static_cast<double>(area.height()) / fb.height());
    canvas_->setMagnification(std::clamp(m, kMinMagnification, kMaxMagnification), true);
  } else {
    // One framebuffer pixel on one screen pixel.
    canvas_->setMagnification(1.0 / devicePixelRatioF(), false);
  }
  // The session learns the new scale for cursors shaped later, and the canvas reshapes the cursor
  // it shows now.
  session_->setCursorScale(cursorScale(canvas_->magnification()));
  canvas_->rebuildCursor();
  toolbar_->showScale(scale_to_fit_);
}

void ViewerWindow::setScaleToFit(bool fit) {
  scale_to_fit_ = fit;
  applyScale();
}

void ViewerWindow::setQuality(std::uint8_t quality) {
  toolbar_->showQuality(quality);
  session_->setQuality(quality);
}

void ViewerWindow::resizeRemote() {
  const QSize area = scroll_area_->maximumViewportSize();
  // The remote size is asked for in device pixels: an area of 1000×600 at ratio 2 asks for
  // 2000×1200.
  const double factor = devicePixelRatioF();
  session_->setRemoteSize(static_cast<std::uint32_t>(std::max(0.0, area.width() * factor)),
                         static_cast<std::uint32_t>(std::max(0.0, area.height() * factor)));
}

void ViewerWindow::toggleFullScreen() {
  if (isFullScreen()) {
    showNormal();
  } else {
    showFullScreen();
  }
}

void ViewerWindow::closeEvent(QCloseEvent* event) {
  // The base class decides first; an ignored close and any close after the first do nothing
  // further.
  QMainWindow::closeEvent(event);
  if (!event->isAccepted() || closed_) return;
  closed_ = true;
  session_->close();
  canvas_->clearSession();
  // The action is taken out before it runs, so it runs at most once and may hand the window over
  // for later deletion.
  if (auto action = std::exchange(on_close_, nullptr)) action();
}

void ViewerWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() != QEvent::ActivationChange) return;
  if (isActiveWindow()) {
    // Coming back to the front offers the local clipboard to the remote side without forcing it.
    session_->syncClipboardToRemote(false);
  } else {
    // Nothing stays pressed on the remote side while another window types.
    canvas_->releaseAll();
  }
}

void ViewerWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (QWindow* window = windowHandle()) {
    // A window is shown again and again, but the unique connection ties the screen change to
    // applyScale() only once, since a new screen can bring another pixel ratio.
    connect(window, &QWindow::screenChanged, this, &ViewerWindow::applyScale, Qt::UniqueConnection);
  }
}

bool ViewerWindow::eventFilter(QObject* watched, QEvent* event) {
  // Only the viewport's resizes matter, and only while fitting; the event is still passed on.
  if (watched == scroll_area_->viewport() && event->type() == QEvent::Resize && scale_to_fit_) applyScale();
  return QMainWindow::eventFilter(watched, event);
}

} // namespace tdw::app
