/*
 * Shows a window, restoring it when minimised, then raises it and requests keyboard focus.
 */
#include "desktop/window_activation.h"

namespace tdw::app {

void bringToFront(QWidget& window) {
  if (window.isMinimized()) {
    window.showNormal();
  } else {
    window.show();
  }
  window.raise();
  window.activateWindow();
}

} // namespace tdw::app
