#pragma once

// The small coloured state symbols of the panes, drawn for the palette: a
// filled circle with a check mark (good), a filled octagon with a cross
// (failed) and an empty circle (inactive).

#include <QColor>
#include <QPixmap>

namespace tdw::app::status_symbol {

QPixmap check(const QColor& color, int size, qreal device_pixel_ratio = 1.0);
QPixmap cross(const QColor& color, int size, qreal device_pixel_ratio = 1.0);
QPixmap ring(const QColor& color, int size, qreal device_pixel_ratio = 1.0);

// The red of failures.
QColor failureRed();

} // namespace tdw::app::status_symbol
