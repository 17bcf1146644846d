#pragma once

// Sizes of the tray window and the quick-connect panel are laid out for a
// 13-point body text; fonts given in those points follow the desktop's
// font size instead, so both windows read like the rest of the desktop.

#include <QColor>
#include <QFrame>
#include <QFont>
#include <QPalette>
#include <QWidget>

namespace tdw::app::tray_style {

// A font of `points` relative to a 13-point body text, at the weight.
QFont font(double points, QFont::Weight weight = QFont::Normal);
// The faint text colour of counts, placeholders and the clear button.
QColor tertiary(const QPalette& palette);
// Sets the colour a label (or a button: `role`) draws its text in.
void setTextColor(QWidget& widget, const QColor& color, QPalette::ColorRole role = QPalette::WindowText);
// A one-pixel horizontal line in a faint text colour between two areas.
QFrame* divider(QWidget* parent);

} // namespace tdw::app::tray_style
