#pragma once

// Start at login: the XDG autostart entry
// $XDG_CONFIG_HOME/autostart/app.tidewell.Tidewell.desktop, which starts this
// program when the user logs in. An entry marked Hidden=true counts as off.

#include <QString>
#include <optional>

namespace tdw::app::autostart {

// Where the entry lies.
QString entryPath();
// The Exec value that starts the program at `program`: the path quoted by the
// quoting rules of desktop entry files (freedesktop.org), written as a string value.
QString execValue(const QString& program);
// The whole entry for the program at `program`.
QString entryText(const QString& program);

// Whether the entry exists and is not hidden.
bool isEnabled();
// Writes the entry for this program (on) or removes it (off). Gives none on
// success, else the German description of the failure.
std::optional<QString> setEnabled(bool on);

} // namespace tdw::app::autostart
