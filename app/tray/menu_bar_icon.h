#pragma once

// The tray icon, drawn in code, dimmed while the local client reports an
// error. (Stand-in until the tray window is built.)

#include <QIcon>

namespace tdw::app::menu_bar_icon {

QIcon image(bool dimmed);

} // namespace tdw::app::menu_bar_icon
