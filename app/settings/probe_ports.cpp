/*
 * Converts the probed ports between stored numbers and typed text. format joins the numbers; read
 * splits the text, parses each piece with readPort and keeps every valid port once.
 */
#include "settings/probe_ports.h"

#include <QStringList>
#include <algorithm>

namespace tdw::app::probe_ports {

QString format(const std::vector<std::uint16_t>& ports) {
  QStringList parts;
  for (std::uint16_t port : ports) parts << QString::number(port);
  return parts.join(QStringLiteral(", "));
}

std::optional<std::uint16_t> readPort(QStringView piece) {
  bool negative = false;
  if (!piece.isEmpty() && (piece.front() == QLatin1Char('+') || piece.front() == QLatin1Char('-'))) {
    negative = piece.front() == QLatin1Char('-');
    piece = piece.mid(1);
  }
  if (piece.isEmpty()) return std::nullopt;
  std::uint32_t value = 0;
  for (QChar c : piece) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c.unicode() - u'0');
    // Checking after each digit stops before overflow: "70000" fails at its last digit, while
    // "0080" reads as 80.
    if (value > 65535) return std::nullopt;
  }
  // Only zero may follow a minus: "-0" and "+0" read as 0, "-22" reads as no port.
  if (negative && value != 0) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

std::vector<std::uint16_t> read(const QString& text) {
  std::vector<std::uint16_t> ports;
  QString normalized = text;
  normalized.replace(QLatin1Char(','), QLatin1Char(' '));
  for (const QString& piece : normalized.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    const auto port = readPort(piece);
    // The linear search keeps first occurrences in order: "22, 80 22" gives 22 and 80.
    if (port && std::find(ports.begin(), ports.end(), *port) == ports.end()) ports.push_back(*port);
  }
  return ports;
}

} // namespace tdw::app::probe_ports
