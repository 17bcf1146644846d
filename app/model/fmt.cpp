/*
 * Formats absolute dates, relative ages and byte counts with one shared German locale. The
 * relative form picks the largest unit that the elapsed whole seconds reach. The byte form divides
 * by 1024 until the value drops below 1024 or the last unit is reached.
 */
#include "model/fmt.h"

#include <QDateTime>
#include <QLocale>
#include <cmath>

#include "model/clock.h"

namespace tdw::app::fmt {
namespace {

const QLocale& german() {
  static const QLocale locale(QLocale::German, QLocale::Germany);
  return locale;
}

// Only a count of exactly 1 takes the singular word.
QString vor(std::int64_t count, const char* singular, const char* plural) {
  return QStringLiteral("vor %1 %2").arg(count).arg(QLatin1String(count == 1 ? singular : plural));
}

} // namespace

QString dateTime(std::int64_t unix_seconds) {
  const QDateTime when = QDateTime::fromSecsSinceEpoch(unix_seconds).toLocalTime();
  return german().toString(when, QStringLiteral("dd.MM.yyyy, HH:mm"));
}

QString ago(std::optional<std::int64_t> unix_seconds, double now) {
  if (!unix_seconds) return QStringLiteral("–");
  const double delta = static_cast<double>(*unix_seconds) - now;
  // Any stamp later than 45 s before now, future ones included, reads as just now; for example,
  // now 1000 and stamp 960 give a delta of -40.
  if (delta > -45.0) return QStringLiteral("gerade eben");
  // Example: stamp 100 and now 4000 give 3900 s, which is under a day and shows 3900 / 3600 = 1
  // hour.
  const auto seconds = static_cast<std::int64_t>(std::floor(-delta));
  constexpr std::int64_t minute = 60, hour = 3600, day = 86400, week = 7 * day;
  constexpr std::int64_t month = 30 * day, year = 365 * day;
  if (seconds < minute) return vor(seconds, "Sek.", "Sek.");
  if (seconds < hour) return vor(seconds / minute, "Min.", "Min.");
  if (seconds < day) return vor(seconds / hour, "Std.", "Std.");
  if (seconds < week) return vor(seconds / day, "Tag", "Tagen");
  // Months are fixed 30-day spans and years 365 days, so 29 days reads as 4 weeks.
  if (seconds < month) return vor(seconds / week, "Woche", "Wochen");
  if (seconds < year) return vor(seconds / month, "Monat", "Monaten");
  return vor(seconds / year, "Jahr", "Jahren");
}

QString ago(std::optional<std::int64_t> unix_seconds) { return ago(unix_seconds, wallSeconds()); }

QString bytes(std::uint64_t count) {
  if (count < 1024) return QStringLiteral("%1 Byte").arg(count);
  static const char* const units[] = {"KB", "MB", "GB", "TB", "PB"};
  double value = static_cast<double>(count);
  int unit = -1;
  // The unit index stops at PB, so larger counts show more than 1024 PB.
  while (value >= 1024.0 && unit < 4) {
    value /= 1024.0;
    ++unit;
  }
  // One decimal below 10: 1536 bytes give 1.5 KB, while 20480 give 20 KB.
  const int decimals = value < 10.0 ? 1 : 0;
  return german().toString(value, 'f', decimals) + QLatin1Char(' ') + QLatin1String(units[unit]);
}

} // namespace tdw::app::fmt
