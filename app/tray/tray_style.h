#pragma once

// What the tray window and the quick-connect panel add to the kit's look:
// the line between two areas.

#include <QFrame>
#include <QWidget>

namespace tdw::app::tray_style {

// A one-pixel horizontal line in the kit's edge colour between two areas.
QFrame* divider(QWidget* parent);

} // namespace tdw::app::tray_style
