/*
 * Builds the viewer window's German texts from session numbers and works out the first size of its
 * screen area; every function is pure and keeps no state, and the subtitle functions share the " ·
 * " separator so the parts read alike.
 */
#include "viewer/viewer_texts.h"

#include <algorithm>
#include <cmath>

#include "model/qt_text.h"

namespace tdw::app::viewer_text {
namespace {

// The separator between the parts of the subtitle and of the statistics line.
const QString kDot = QStringLiteral(" · ");

QString size(std::uint32_t width, std::uint32_t height) {
  // Width and height around a multiplication sign, with no spaces, as in "1920×1080".
  return QString::number(width) + QChar(0x00D7) + QString::number(height);
}

} // namespace

QString stats(const bindings::VncStats& stats) {
  // QString::number formats with a point whatever the locale.
  const QString rate = stats.kbit_per_sec >= 1000
                           ? QString::number(stats.kbit_per_sec / 1000, 'f', 1) + QStringLiteral(" Mbit/s")
                           : QString::number(stats.kbit_per_sec, 'f', 0) + QStringLiteral(" kbit/s");
  // An empty encoding name shows a dash, so the line keeps its three parts.
  const QString encoding = stats.encoding.empty() ? QStringLiteral("–") : qs(stats.encoding);
  return encoding + kDot + QString::number(std::llround(stats.updates_per_sec)) + QStringLiteral(" fps") + kDot +
         rate;
}

QString connectedSubtitle(std::uint32_t width, std::uint32_t height, const std::string& security) {
  // The bindings' label "keine" is shown as "ohne Passwort"; any other security label is shown as
  // it comes.
  const QString label = security == "keine" ? QStringLiteral("ohne Passwort") : qs(security);
  return QStringLiteral("VNC") + kDot + size(width, height) + kDot + label;
}

QString resizedSubtitle(std::uint32_t width, std::uint32_t height) {
  return QStringLiteral("VNC") + kDot + size(width, height);
}

QString hostSubtitle(const QString& host) { return QStringLiteral("VNC") + kDot + host; }

QString blockedRetry(int seconds) {
  return QStringLiteral("Der VNC-Server sperrt diesen Computer nach zu vielen Fehlversuchen vorübergehend. "
                        "Neuer Versuch in %1 s …")
      .arg(seconds);
}

QString disconnectedHeading(bool blocked) {
  return blocked ? QStringLiteral("Vorübergehend gesperrt") : QStringLiteral("Verbindung beendet");
}

QString missingCredentials(bool username_missing, bool password_missing) {
  // With neither flag set, the password hint is returned as well.
  if (username_missing && password_missing) return QStringLiteral("Bitte Benutzername und Passwort eingeben.");
  if (username_missing) return QStringLiteral("Bitte den Benutzernamen eingeben.");
  return QStringLiteral("Bitte das Passwort eingeben.");
}

QString noMemoryForScreen(std::uint32_t width, std::uint32_t height) {
  return QStringLiteral("Nicht genug Speicher für einen Bildschirm von %1 × %2").arg(width).arg(height);
}

QString windowTitle(const QString& title, const QString& subtitle) {
  return title + QStringLiteral(" — ") + subtitle;
}

} // namespace tdw::app::viewer_text

namespace tdw::app {

QSize firstContentSize(QSize framebuffer, QSize visible, int chrome_height) {
  // At least one pixel each way, so an empty framebuffer cannot divide by zero below.
  const double w = std::max(1, framebuffer.width());
  const double h = std::max(1, framebuffer.height());
  // The scale never goes above 1. Example: a 1920×1080 screen on a 1440×900 desktop with 80 px of
  // chrome gives min(1296/1920 = 0.675, 730/1080 ≈ 0.676, 1) = 0.675, so 1296×729.
  const double s = std::min({visible.width() * 0.9 / w, (visible.height() * 0.9 - chrome_height) / h, 1.0});
  // The floor applies after scaling and can make the area larger than the visible desktop.
  return QSize(std::max(640, static_cast<int>(std::lround(w * s))),
               std::max(400, static_cast<int>(std::lround(h * s))));
}

} // namespace tdw::app
