#pragma once

// Where the tray window appears: beside the tray icon when the tray host
// tells its place, else at the pointer; below the anchor in the upper half
// of the screen and above it in the lower half, its left edge at the
// anchor's; always wholly inside the screen's free area.

#include <QPoint>
#include <QRect>
#include <QSize>

namespace tdw::app {

// `icon` is the tray icon's geometry (empty when unknown), `pointer` the
// pointer's position, `screen` the free area of the screen they are on.
QRect popupGeometry(const QSize& size, const QRect& icon, const QPoint& pointer, const QRect& screen);

} // namespace tdw::app
