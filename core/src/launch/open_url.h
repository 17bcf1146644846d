#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "launch/launch_watch.h"
#include "launch/launcher.h"

namespace tdw::launch {

// The program that opens a URL: the chosen application when `app` is not
// blank (a .desktop file through "gio launch", else the program itself with
// the URL as its argument), otherwise the desktop's handler through xdg-open.
Program url_opener(std::string_view url, const std::optional<std::string>& app);

// Opens the URL and judges the start. Before xdg-open is given a URL, the
// desktop is asked whether it has an application for the scheme at all.
// Failures are Launch errors: "open: …" when the program cannot be started,
// "Keine App für {scheme}:// installiert" when no handler is registered, else
// "Öffnen fehlgeschlagen: …" with the program's error output (user
// information of URLs removed, made one plain line by util::plain_line).
// With `watch`, a program still running when its start has been judged
// stays watched there, and a failure it ends with later is judged the same
// way and handed to the watch.
void open_url(Launcher& launcher, std::string_view url, const std::optional<std::string>& app = std::nullopt,
              LaunchWatch* watch = nullptr);

} // namespace tdw::launch
