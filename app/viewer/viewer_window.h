#pragma once

// One built-in viewer window: the remote screen in a scroll area with the
// overlay card over it and the toolbar on top. It owns its session (see
// ViewerSession), shows what the session reports, scales the remote screen
// and keeps the window's own shortcuts.

#include <QMainWindow>
#include <QString>
#include <cstdint>
#include <functional>

#include "viewer/viewer_session.h"

class QScrollArea;

namespace tdw::app {

class AppModel;
class VncCanvasView;
class VncOverlay;
class VncToolbar;

class ViewerWindow final : public QMainWindow {
  Q_OBJECT
 public:
  // Builds the window from the model's current viewer settings; does not connect.
  ViewerWindow(AppModel& model, ViewerSession::Target target, ViewerSession::Wiring wiring);
  ~ViewerWindow() override;

  ViewerSession& session() const { return *session_; }
  // Runs once when the window closes.
  void setOnClose(std::function<void()> action) { on_close_ = std::move(action); }

  void applyScale();

  // ---- the toolbar's actions that concern the window
  void setScaleToFit(bool fit);
  void setQuality(std::uint8_t quality);
  void resizeRemote();
  void toggleFullScreen();

  // ---- state
  VncCanvasView& canvas() const { return *canvas_; }
  QScrollArea& scrollArea() const { return *scroll_area_; }
  VncOverlay& overlay() const { return *overlay_; }
  VncToolbar& toolbar() const { return *toolbar_; }
  bool scaleToFit() const { return scale_to_fit_; }
  const QString& subtitle() const { return subtitle_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void followSession();
  void onConnected(const bn::event::Connected& connected);
  void onResized(std::uint32_t width, std::uint32_t height);
  void onCursor(const bn::event::Cursor& cursor, const std::shared_ptr<const CursorShape>& shape);
  void sizeWindowIfNeeded();
  void setSubtitle(const QString& subtitle);
  // The picture has no memory for a remote screen of that size: the
  // session ends with that reason on the card.
  void showNoMemoryFor(std::uint32_t width, std::uint32_t height);
  void showOverlay();
  void addLocalShortcuts();

  // A child of the window, made before the widgets that show its state.
  ViewerSession* session_;
  std::function<void()> on_close_;
  VncCanvasView* canvas_;
  QScrollArea* scroll_area_;
  VncOverlay* overlay_;
  VncToolbar* toolbar_;
  bool scale_to_fit_;
  bool did_size_window_ = false;
  bool closed_ = false;
  QString subtitle_;
};

} // namespace tdw::app
