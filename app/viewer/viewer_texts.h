#pragma once

// The viewer window's computed texts and its first size.

#include <QRect>
#include <QSize>
#include <QString>
#include <cstdint>
#include <string>

#include "tidewell/vnc.h"

namespace tdw::app::viewer_text {

// "Tight · 13 fps · 2.3 Mbit/s": the encoding (or "–"), the updates a second
// rounded half away from zero, and the rate in kbit/s below 1000, else Mbit/s.
QString stats(const bindings::VncStats& stats);

// "VNC · 1920×1080 · ohne Passwort" after connecting (the security label,
// "ohne Passwort" for none), "VNC · 1280×720" after a resize, and
// "VNC · host" before the first connect.
QString connectedSubtitle(std::uint32_t width, std::uint32_t height, const std::string& security);
QString resizedSubtitle(std::uint32_t width, std::uint32_t height);
QString hostSubtitle(const QString& host);

// The server turns this computer away for a while; the next attempt comes in
// `seconds`.
QString blockedRetry(int seconds);

// The heading of the card shown while not connected: "Vorübergehend gesperrt"
// while the server turns this computer away, else "Verbindung beendet".
QString disconnectedHeading(bool blocked);

// The login form's hint when it is submitted without the password, or
// without the user name that the server wants.
QString missingCredentials(bool username_missing, bool password_missing);

// The reason a session ends with when there is no memory for its remote
// screen: "Nicht genug Speicher für einen Bildschirm von 7680 × 4320".
QString noMemoryForScreen(std::uint32_t width, std::uint32_t height);

// The window title: the device's title and the subtitle.
QString windowTitle(const QString& title, const QString& subtitle);

} // namespace tdw::app::viewer_text

namespace tdw::app {

// The first size of the viewer's screen area: the remote screen scaled down
// (never up) to fit 90 % of the visible desktop, less the window's chrome in
// height, but at least 640 × 400.
QSize firstContentSize(QSize framebuffer, QSize visible, int chrome_height);

} // namespace tdw::app
