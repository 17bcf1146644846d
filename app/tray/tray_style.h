#pragma once

// Sizes of the tray window and the quick-connect panel are laid out for a
// 13-point body text; fonts given in those points follow the desktop's
// font size instead, so both windows read like the rest of the desktop.

#include <QColor>
#include <QFont>
#include <QPalette>

namespace tdw::app::tray_style {

// A font of `points` relative to a 13-point body text, at the weight.
QFont font(double points, QFont::Weight weight = QFont::Normal);
// The faint text colour of counts, placeholders and the clear button.
QColor tertiary(const QPalette& palette);

} // namespace tdw::app::tray_style
