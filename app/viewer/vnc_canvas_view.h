#pragma once

// The remote screen and the input that goes to it. The framebuffer is a
// QImage (Format_RGB32, the core's blue-green-red-alpha bytes) over memory
// the canvas keeps for every later size that fits (see picture_memory.h); a
// frame's changed rows are copied straight into it and only the changed
// rectangle is repainted, scaled by the magnification the window chooses
// (linear when fitting, nearest pixel for pixel). Mouse, wheel and keys
// become the session's pointer, scroll and key events while the session
// lives.

#include <QImage>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>

#include "tidewell/vnc.h"
#include "tidewell/vnc_session.h"
#include "viewer/canvas_keyboard.h"
#include "viewer/cursor_shape.h"
#include "viewer/picture_memory.h"
#include "viewer/wheel_accumulator.h"

namespace tdw::app {

namespace bn = tdw::bindings;

class VncCanvasView final : public QWidget {
  Q_OBJECT
 public:
  explicit VncCanvasView(QWidget* parent = nullptr);

  // The session that gets the input; the canvas does not keep it alive.
  void setSession(std::weak_ptr<bn::VncSessionApi> session) { session_ = std::move(session); }
  void clearSession() { session_.reset(); }
  bool hasSession() const { return !session_.expired(); }

  void setCommandAsControl(bool on) { keyboard_.setCommandAsControl(on); }
  bool commandAsControl() const { return keyboard_.commandAsControl(); }

  // A black framebuffer of that size. Without memory for it, a large one
  // (above kMadeAtOnce pixels) waits, shown black, for the memory that comes
  // with its first frame. False when the memory for a smaller one cannot be
  // had (the canvas then shows black).
  [[nodiscard]] bool resizeFramebuffer(int width, int height);
  // Copies the frame's rectangle into the framebuffer (resizing it first
  // when the frame's framebuffer size differs) and repaints that rectangle.
  // `memory`, made elsewhere for a picture of the frame's size, takes the
  // place of the canvas's own when that is smaller; without either, the
  // memory is made here. A frame that does not fit is skipped. False when
  // there is no memory for the frame's picture (the canvas then shows
  // black).
  [[nodiscard]] bool apply(const bn::FrameUpdate& frame, std::shared_ptr<PictureMemory> memory = nullptr);
  QSize fbSize() const { return size_; }
  // Null while a large framebuffer waits for its memory.
  const QImage& image() const { return image_; }
  // Pixels of a framebuffer whose memory is made at once, on the main thread.
  static constexpr std::size_t kMadeAtOnce = std::size_t{1} << 20;
  // Widget pixels per framebuffer pixel; `smooth` filters linearly.
  void setMagnification(double magnification, bool smooth);
  double magnification() const { return magnification_; }
  bool smooth() const { return smooth_; }

  // The remote cursor, shaped (shapeCursor()) and kept for a later
  // magnification; one without an image shows none.
  void setCursorShape(std::shared_ptr<const CursorShape> shape);
  // Builds the shown cursor from the stored shape for the magnification;
  // the shape is made anew only when it was made for another scale.
  void rebuildCursor();

  // Releases every key and button held on the remote side.
  void releaseAll();
  std::uint8_t buttons() const { return buttons_; }

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  static std::uint8_t buttonBit(Qt::MouseButton button);
  // The framebuffer pixel under a widget position, clamped to the screen.
  std::pair<std::uint32_t, std::uint32_t> framebufferPoint(QPointF position) const;
  void sendPointer(QPointF position);
  QRect widgetRect(const QRect& framebuffer_rect) const;
  void updateGeometryForImage();
  // Takes `memory` when it is larger than the canvas's own.
  void takeMemory(std::shared_ptr<PictureMemory> memory);
  // Makes memory for that many pixels here; false when there is none.
  bool makeMemory(std::size_t pixels);
  // The remote side's cursor shows as none.
  void showNoCursor();
  // Points the picture at the memory when that holds the framebuffer's size
  // and the picture is not there yet.
  void showMemory();
  CanvasKeyboard::Send keySender(const std::shared_ptr<bn::VncSessionApi>& session) const;

  std::weak_ptr<bn::VncSessionApi> session_;
  QSize size_;
  std::shared_ptr<PictureMemory> memory_;
  QImage image_; // size_ pixels over memory_; null while memory_ is too small
  double magnification_ = 1.0;
  bool smooth_ = true;
  std::uint8_t buttons_ = 0;
  WheelAccumulator wheel_;
  CanvasKeyboard keyboard_;
  std::optional<QCursor> remote_cursor_;
  std::shared_ptr<const CursorShape> cursor_shape_;
};

KeyStroke keyStroke(const QKeyEvent& event);

} // namespace tdw::app
