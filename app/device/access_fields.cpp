/*
 * Converts between the access tab's text fields and stored values: ports as decimal numbers from 1
 * to 65535, and optional texts where only an empty field means absent.
 */
#include "device/access_fields.h"

#include <QChar>
#include <QList>

#include "model/qt_text.h"

namespace tdw::app {

std::optional<std::uint16_t> portFromText(const QString& text) {
  std::uint32_t value = 0;
  bool any = false;
  for (char32_t c : text.toUcs4()) {
    // Non-numeric characters are skipped, so "8 080" and "Port 8080" both give 8080.
    if (!QChar::isNumber(c)) continue;
    any = true;
    // A number character from another script, such as a superscript digit, rejects the whole text
    // rather than being skipped.
    if (c < U'0' || c > U'9') return std::nullopt;
    value = value * 10 + (c - U'0');
    // Checked after each digit, so the value never exceeds 655359 and the 32-bit sum cannot
    // overflow.
    if (value > 65535) return std::nullopt;
  }
  if (!any || value == 0) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

QString portText(std::optional<std::uint16_t> port) {
  if (!port || *port == 0) return {};
  return QString::number(*port);
}

std::optional<std::string> optionalFromText(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  return utf8(text);
}

QString textFromOptional(const std::optional<std::string>& value) { return value ? qs(*value) : QString(); }

} // namespace tdw::app
