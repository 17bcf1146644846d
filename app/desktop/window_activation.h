#pragma once

#include <QWidget>

namespace tdw::app {

// Shows the window (restoring it when minimised), raises it and asks the
// window manager to give it the keyboard.
void bringToFront(QWidget& window);

} // namespace tdw::app
