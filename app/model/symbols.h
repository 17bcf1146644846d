#pragma once

// Symbol images by their symbol names ("terminal", "server.rack", …): a
// bundled SVG under :/symbols/ when there is one, else the matching icon of
// the desktop's icon theme (Adwaita as fallback). The table in symbols.cpp
// is the one place that maps symbol names to theme icon names: add a row
// there for a new symbol.

#include <QIcon>
#include <string_view>

namespace tdw::app {

QIcon symbolIcon(std::string_view symbol);

// The symbol of an operating system's text ("linux" → "server.rack", …).
std::string_view osSymbol(std::string_view os);

} // namespace tdw::app
