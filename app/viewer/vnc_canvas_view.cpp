/*
 * Holds the remote framebuffer as a QImage laid over a PictureMemory block and turns Qt mouse,
 * wheel and key events into calls on the session. resizeFramebuffer, apply, takeMemory, makeMemory
 * and showMemory share size_, memory_ and image_: image_ is dropped whenever the size or the
 * memory changes, and only showMemory builds it again, once memory_ holds size_ pixels. apply
 * copies a frame's rows into image_ and repaints the widget area of that rectangle, which
 * paintEvent draws scaled by magnification_. Every input handler locks the weak session anew and
 * sends nothing once it is gone.
 */
#include "viewer/vnc_canvas_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "model/disposal.h"

namespace tdw::app {

// Copies what CanvasKeyboard needs out of a Qt key event, including the native scan code, the
// virtual key and the auto-repeat flag.
KeyStroke keyStroke(const QKeyEvent& event) {
  return KeyStroke{event.key(),
                   event.text(),
                   event.modifiers(),
                   event.nativeScanCode(),
                   event.nativeVirtualKey(),
                   event.isAutoRepeat()};
}

VncCanvasView::VncCanvasView(QWidget* parent) : QWidget(parent) {
  // Honest because paintEvent fills every part of an area it does not cover with the image in
  // black.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  // Tracking makes moves without a held button reach mouseMoveEvent.
  setMouseTracking(true);
  setCursor(Qt::CrossCursor);
  (void)resizeFramebuffer(1, 1);
}

namespace {

// Both sides are widened before multiplying, so a size such as 70000×70000 does not overflow int.
std::size_t pixelsOf(QSize size) { return static_cast<std::size_t>(size.width()) * static_cast<std::size_t>(size.height()); }

} // namespace

// The size is clamped to at least 1×1. Memory is made here only when the current block is missing
// or too small and the size is at most kMadeAtOnce (1048576 pixels, e.g. 1024×1024). A larger size
// such as 1920×1080 (2073600 pixels) keeps `made` true, leaves image_ null unless the held memory
// already fits, and shows black until apply brings memory.
bool VncCanvasView::resizeFramebuffer(int width, int height) {
  size_ = QSize(std::max(width, 1), std::max(height, 1));
  image_ = QImage();
  const std::size_t pixels = pixelsOf(size_);
  bool made = true;
  if ((!memory_ || memory_->pixels() < pixels) && pixels <= kMadeAtOnce) made = makeMemory(pixels);
  showMemory();
  // Also clears whatever an earlier, larger picture left in reused memory.
  if (!image_.isNull()) image_.fill(Qt::black);
  updateGeometryForImage();
  update();
  return made;
}

// Memory only ever grows: null and blocks no larger than the current one are ignored. image_ is
// dropped before the swap because it points into the old block; the caller must call showMemory
// afterwards.
void VncCanvasView::takeMemory(std::shared_ptr<PictureMemory> memory) {
  if (!memory || (memory_ && memory->pixels() <= memory_->pixels())) return;
  image_ = QImage();
  // Giving a large block back takes time as well.
  disposeLater(std::exchange(memory_, std::move(memory)));
}

// A bad_alloc from making the block reports false and leaves memory_ as it was.
bool VncCanvasView::makeMemory(std::size_t pixels) {
  try {
    takeMemory(std::make_shared<PictureMemory>(pixels));
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void VncCanvasView::showMemory() {
  if (!image_.isNull() || !memory_ || memory_->pixels() < pixelsOf(size_)) return;
  // The QImage wraps memory_'s bytes without copying, with 4 bytes per pixel and no row padding,
  // so memory_ must outlive it.
  image_ = QImage(reinterpret_cast<uchar*>(memory_->data()), size_.width(), size_.height(),
                  static_cast<qsizetype>(size_.width()) * 4, QImage::Format_RGB32);
}

// Order matters: the incoming memory is installed first, so the resize below finds enough memory
// and makes none of its own.
bool VncCanvasView::apply(const bn::FrameUpdate& frame, std::shared_ptr<PictureMemory> memory) {
  const QSize fb(static_cast<int>(frame.fb_width), static_cast<int>(frame.fb_height));
  // Memory that comes with the frame is black: the picture may show it at once.
  takeMemory(std::move(memory));
  showMemory();
  if (size_ != fb && !resizeFramebuffer(fb.width(), fb.height())) return false;
  if (image_.isNull()) {
    // Here memory is made on the main thread even above kMadeAtOnce.
    if (!makeMemory(pixelsOf(size_))) return false;
    showMemory();
    // A size whose picture Qt refuses is one there is no memory for.
    if (image_.isNull()) return false;
  }
  // Checked in 64 bits so x + width cannot wrap: x = 0xFFFFFFF0 with width 0x20 gives 2^32 + 16,
  // which exceeds any image width. The pixel buffer must hold width × 4 bytes for every row. A
  // frame that does not fit is skipped but still counts as success.
  const std::uint64_t row_bytes = std::uint64_t{frame.width} * 4;
  const bool fits = std::uint64_t{frame.x} + frame.width <= static_cast<std::uint64_t>(image_.width()) &&
                    std::uint64_t{frame.y} + frame.height <= static_cast<std::uint64_t>(image_.height()) &&
                    frame.pixels.size() >= row_bytes * frame.height;
  if (!fits || frame.width == 0 || frame.height == 0) return true;

  const std::uint8_t* source = frame.pixels.data();
  const qsizetype stride = image_.bytesPerLine();
  uchar* target = image_.bits() + static_cast<qsizetype>(frame.y) * stride + static_cast<qsizetype>(frame.x) * 4;
  // Row by row, because the source rows are packed while the target advances by bytesPerLine.
  for (std::uint32_t r = 0; r < frame.height; ++r) {
    std::memcpy(target + static_cast<qsizetype>(r) * stride, source + r * row_bytes, row_bytes);
  }
  update(widgetRect(QRect(static_cast<int>(frame.x), static_cast<int>(frame.y), static_cast<int>(frame.width),
                          static_cast<int>(frame.height))));
  return true;
}

// The values are always stored; layout and repaint happen only on a change.
void VncCanvasView::setMagnification(double magnification, bool smooth) {
  const bool changed = magnification != magnification_ || smooth != smooth_;
  magnification_ = magnification;
  smooth_ = smooth;
  if (!changed) return;
  updateGeometryForImage();
  update();
}

void VncCanvasView::updateGeometryForImage() {
  // Rounded to nearest and never below 1: for example, 1366 × 0.75 = 1024.5 becomes 1025.
  resize(std::max(1, static_cast<int>(std::lround(size_.width() * magnification_))),
         std::max(1, static_cast<int>(std::lround(size_.height() * magnification_))));
}

// Example at m = 1.5 for x = 10, width 5: left = floor(15) − 1 = 14 and right = ceil(22.5) + 1 =
// 24, so the rect spans 14…23. The minus one is there because QRect's corner points are inclusive.
QRect VncCanvasView::widgetRect(const QRect& framebuffer_rect) const {
  const double m = magnification_;
  if (m == 1.0) return framebuffer_rect;
  // One pixel more on every side: linear filtering reaches over the edge.
  const int left = static_cast<int>(std::floor(framebuffer_rect.x() * m)) - 1;
  const int top = static_cast<int>(std::floor(framebuffer_rect.y() * m)) - 1;
  const int right = static_cast<int>(std::ceil((framebuffer_rect.x() + framebuffer_rect.width()) * m)) + 1;
  const int bottom = static_cast<int>(std::ceil((framebuffer_rect.y() + framebuffer_rect.height()) * m)) + 1;
  return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

// A null image paints black. At magnification 1 the image part inside the area is drawn unscaled,
// with black first when the area reaches past the image.
void VncCanvasView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QRect area = event->rect();
  if (image_.isNull()) {
    painter.fillRect(area, Qt::black);
    return;
  }
  const double m = magnification_;
  if (m == 1.0) {
    const QRect inside = area & image_.rect();
    if (inside != area) painter.fillRect(area, Qt::black);
    painter.drawImage(inside.topLeft(), image_, inside);
    return;
  }
  const QRectF shown(0, 0, image_.width() * m, image_.height() * m);
  if (!shown.contains(QRectF(area))) painter.fillRect(area, Qt::black);
  // The framebuffer part under the area, a pixel wider so that the filter
  // sees the same neighbours as for a whole-screen paint.
  QRectF source(QPointF(std::floor(area.left() / m) - 1, std::floor(area.top() / m) - 1),
                QPointF(std::ceil((area.right() + 1) / m) + 1, std::ceil((area.bottom() + 1) / m) + 1));
  source &= QRectF(image_.rect());
  if (source.isEmpty()) return;
  // The target is the clipped source scaled back, so every framebuffer pixel lands exactly at its
  // magnified place, even beyond the area.
  const QRectF target(source.x() * m, source.y() * m, source.width() * m, source.height() * m);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth_);
  painter.drawImage(target, image_, source);
}

// These are the pointer-mask bits: left 1, middle 2, right 4. NoButton maps to 0 and leaves the
// mask unchanged.
std::uint8_t VncCanvasView::buttonBit(Qt::MouseButton button) {
  switch (button) {
  case Qt::LeftButton: return 1;
  case Qt::RightButton: return 4;
  case Qt::NoButton: return 0;
  default: return 2; // middle and every further button
  }
}

// Dividing by the magnification and clamping before truncation maps positions outside the widget,
// as during a drag, to the edge. For example, −5 becomes 0, and 1000.7 at m = 2 becomes 500.
std::pair<std::uint32_t, std::uint32_t> VncCanvasView::framebufferPoint(QPointF position) const {
  const double x = std::clamp(position.x() / magnification_, 0.0, static_cast<double>(size_.width() - 1));
  const double y = std::clamp(position.y() / magnification_, 0.0, static_cast<double>(size_.height() - 1));
  return {static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)};
}

void VncCanvasView::sendPointer(QPointF position) {
  const auto session = session_.lock();
  if (!session) return;
  const auto [x, y] = framebufferPoint(position);
  session->pointer(x, y, buttons_);
}

// The bit is set before sending, so the event already carries the pressed button.
void VncCanvasView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) setFocus(Qt::MouseFocusReason);
  buttons_ |= buttonBit(event->button());
  sendPointer(event->position());
  event->accept();
}

void VncCanvasView::mouseReleaseEvent(QMouseEvent* event) {
  buttons_ &= static_cast<std::uint8_t>(~buttonBit(event->button()));
  sendPointer(event->position());
  event->accept();
}

void VncCanvasView::mouseMoveEvent(QMouseEvent* event) {
  // Moves without a button count only while the window has the keyboard.
  if (buttons_ != 0 || isActiveWindow()) sendPointer(event->position());
  event->accept();
}

// The event is accepted even without a session, so it does not reach the parent. Pixel deltas are
// passed on unchanged and flagged precise. Angle deltas are divided by 120, so one notch of 120
// becomes 1.0. The accumulator returns whole steps per axis; the last scroll argument marks
// horizontal steps.
void VncCanvasView::wheelEvent(QWheelEvent* event) {
  event->accept();
  const auto session = session_.lock();
  if (!session) return;
  const auto [x, y] = framebufferPoint(event->position());
  const bool precise = !event->pixelDelta().isNull();
  const QPointF delta = precise ? QPointF(event->pixelDelta()) : QPointF(event->angleDelta()) / 120.0;
  const auto steps = wheel_.add(delta.y(), delta.x(), precise, event->phase() == Qt::ScrollEnd);
  if (steps.vertical != 0) session->scroll(x, y, steps.vertical, false);
  if (steps.horizontal != 0) session->scroll(x, y, steps.horizontal, true);
}

CanvasKeyboard::Send VncCanvasView::keySender(const std::shared_ptr<bn::VncSessionApi>& session) const {
  // The session is captured by value, so it stays alive for as long as the returned function does.
  return [session](std::uint32_t keysym, bool down) { session->key(keysym, down); };
}

void VncCanvasView::keyPressEvent(QKeyEvent* event) {
  event->accept();
  if (const auto session = session_.lock()) keyboard_.press(keyStroke(*event), keySender(session));
}

void VncCanvasView::keyReleaseEvent(QKeyEvent* event) {
  event->accept();
  if (const auto session = session_.lock()) keyboard_.release(keyStroke(*event), keySender(session));
}

// Accepting ShortcutOverride makes Qt deliver the key as a normal key press to this widget instead
// of triggering the shortcut.
bool VncCanvasView::event(QEvent* event) {
  // Every key but the local shortcuts belongs to the remote side: no menu
  // or window shortcut fires while the canvas has the keyboard.
  if (event->type() == QEvent::ShortcutOverride &&
      !CanvasKeyboard::isLocalShortcut(keyStroke(*static_cast<QKeyEvent*>(event)))) {
    event->accept();
    return true;
  }
  return QWidget::event(event);
}

// Tab and Shift+Tab go to the remote side, not to the next widget.
bool VncCanvasView::focusNextPrevChild(bool) { return false; }

// Without a session nothing is released, and buttons_ keeps its bits. Held buttons are cleared
// with a single pointer event at 0,0 with an empty mask.
void VncCanvasView::releaseAll() {
  const auto session = session_.lock();
  if (!session) return;
  keyboard_.releaseAll(keySender(session));
  if (buttons_ != 0) {
    buttons_ = 0;
    session->pointer(0, 0, 0);
  }
}

// A null or imageless shape clears the stored one and shows a blank cursor.
void VncCanvasView::setCursorShape(std::shared_ptr<const CursorShape> shape) {
  if (!shape || shape->image.isNull()) {
    disposeLater(std::exchange(cursor_shape_, nullptr));
    showNoCursor();
    return;
  }
  // The shape it replaces is let go on the disposal thread.
  disposeLater(std::exchange(cursor_shape_, std::move(shape)));
  rebuildCursor();
}

void VncCanvasView::showNoCursor() {
  remote_cursor_ = QCursor(Qt::BlankCursor);
  setCursor(*remote_cursor_);
}

// cursorScale picks the scale for the current magnification. A rescaled shape replaces the stored
// one only when it could be made, and the old shape goes to disposeLater. The QCursor is built
// from `shown` and its hotspot.
void VncCanvasView::rebuildCursor() {
  if (!cursor_shape_) return;
  const double scale = cursorScale(magnification_);
  // Without memory for the cursor's image (rescaled or as a pixmap) the
  // cursor shows as none; the shape stays for the next rebuild.
  if (cursor_shape_->scale != scale) {
    std::shared_ptr<const CursorShape> changed = rescaled(*cursor_shape_, scale);
    if (!changed) {
      showNoCursor();
      return;
    }
    disposeLater(std::exchange(cursor_shape_, std::move(changed)));
  }
  const QPixmap pixmap = QPixmap::fromImage(cursor_shape_->shown);
  if (pixmap.isNull()) {
    showNoCursor();
    return;
  }
  remote_cursor_ = QCursor(pixmap, cursor_shape_->shown_hotspot.x(), cursor_shape_->shown_hotspot.y());
  setCursor(*remote_cursor_);
}

} // namespace tdw::app
