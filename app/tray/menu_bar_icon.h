#pragma once

// The tray icon, drawn in code: an open ring with a dot in its opening,
// 18 × 18 at pixel ratios 1 and 2, in the palette's text colour; the dimmed
// form (a problem of the local client) at 45 % opacity. One image per flag
// is kept and handed out again until the palette's text colour changes.

#include <QColor>
#include <QIcon>
#include <QImage>

// The tray icon's image (the menu bar icon of other desktops).
namespace tdw::app::menu_bar_icon {

inline constexpr int kSize = 18;

QIcon image(bool dimmed);
// The mark drawn in `color` at `pixel_ratio` (18 × 18 device-independent pixels).
QImage render(bool dimmed, const QColor& color, qreal pixel_ratio);

} // namespace tdw::app::menu_bar_icon
