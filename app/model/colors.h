#pragma once

// The status colours of every window: online green, offline (a faint text
// colour), expired orange and the fixed brand blue. The first three follow
// the palette's light or dark appearance.

#include <QColor>
#include <QPalette>

namespace tdw::app::colors {

bool isDark(const QPalette& palette);
QColor online(const QPalette& palette);
QColor offline(const QPalette& palette);
QColor expired(const QPalette& palette);
QColor brand();

// The same, read from the application's current palette.
QColor online();
QColor offline();
QColor expired();

} // namespace tdw::app::colors
