#pragma once

// Whether the desktop can open a URL at all, asked before xdg-open is given
// it: xdg-open may take seconds to find out that no application handles a
// scheme, longer than a start is judged.

#include <string_view>

#include "launch/launcher.h"

namespace tdw::launch {

// The URL's scheme as written: its text before the first colon, or the whole
// text when it has none.
std::string_view url_scheme(std::string_view url);

// False only when the desktop has no application for the URL's scheme: xdg-mime
// names no default application for "x-scheme-handler/" and the scheme, and for
// http and https neither x-www-browser nor a program named in $BROWSER is
// installed. True when one is found, and also when the desktop cannot be asked
// (xdg-mime missing, failing or too slow) or the text has no well-formed
// scheme before a colon: then xdg-open decides alone. Holds the calling thread
// while xdg-mime runs.
bool desktop_has_handler(Launcher& launcher, std::string_view url);

} // namespace tdw::launch
