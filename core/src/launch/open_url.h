#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "launch/launcher.h"

namespace tdw::launch {

// The program that opens a URL: the chosen application when `app` is not
// blank (a .desktop file through "gio launch", else the program itself with
// the URL as its argument), otherwise the desktop's handler through xdg-open.
Program url_opener(std::string_view url, const std::optional<std::string>& app);

// Opens the URL and judges the start. Failures are Launch errors:
// "open: …" when the program cannot be started, "Keine App für {scheme}://
// installiert" when no handler is registered, else "Öffnen fehlgeschlagen: …"
// with the program's error output (user information of URLs removed).
void open_url(Launcher& launcher, std::string_view url, const std::optional<std::string>& app = std::nullopt);

} // namespace tdw::launch
