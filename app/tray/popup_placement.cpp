#include "tray/popup_placement.h"

#include <algorithm>

namespace tdw::app {
namespace {

constexpr int kGap = 4;

} // namespace

QRect popupGeometry(const QSize& size, const QRect& icon, const QPoint& pointer, const QRect& screen) {
  const QRect anchor = icon.isValid() && !icon.isEmpty() ? icon : QRect(pointer, QSize(1, 1));
  QRect frame(QPoint(anchor.left(), 0), size);
  if (anchor.center().y() < screen.center().y()) {
    frame.moveTop(anchor.bottom() + 1 + kGap);
  } else {
    frame.moveBottom(anchor.top() - 1 - kGap);
  }
  // Keep it on the screen; a screen smaller than the window shows its top left.
  frame.moveLeft(std::max(screen.left(), std::min(frame.left(), screen.right() + 1 - size.width())));
  frame.moveTop(std::max(screen.top(), std::min(frame.top(), screen.bottom() + 1 - size.height())));
  return frame;
}

} // namespace tdw::app
