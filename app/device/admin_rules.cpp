/*
 * Stateless text helpers that turn the administration tab's field text into Headscale values and
 * back, converting between QString and UTF-8 with qs and utf8, so they can be called in any order.
 */
#include "device/admin_rules.h"

#include <QChar>
#include <QStringList>
#include <algorithm>

#include "model/qt_text.h"

namespace tdw::app::admin_rules {
namespace {

// Newlines are control characters rather than Separator_Space, so they stay in a trimmed name.
bool isNameSpace(QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; }

} // namespace

// Two indices close in from both ends; for "\t ab \n", begin skips to 2, and end stops at the
// newline, giving "ab \n".
QString trimmedName(const QString& name) {
  qsizetype begin = 0;
  qsizetype end = name.size();
  while (begin < end && isNameSpace(name[begin])) ++begin;
  while (end > begin && isNameSpace(name[end - 1])) --end;
  return name.mid(begin, end - begin);
}

// For "a, b,,c" each separator ends a piece, and the empty pieces between neighbouring separators
// are dropped, giving "a", "b" and "c"; tabs stay inside a tag.
std::vector<std::string> splitTags(const QString& text) {
  std::vector<std::string> tags;
  QString piece;
  for (QChar c : text) {
    if (c == QLatin1Char(',') || c == QLatin1Char(' ')) {
      if (!piece.isEmpty()) tags.push_back(utf8(piece));
      piece.clear();
    } else {
      piece += c;
    }
  }
  // Text without a trailing separator still holds its last piece here.
  if (!piece.isEmpty()) tags.push_back(utf8(piece));
  return tags;
}

QString joinedTags(const std::vector<std::string>& tags) {
  QStringList list;
  for (const std::string& tag : tags) list << qs(tag);
  return list.join(QStringLiteral(", "));
}

// Removing first keeps the route from appearing twice; {A,B} with A on gives {B,A}, with A off
// gives {B}.
std::vector<std::string> routesWith(const std::vector<std::string>& approved, const std::string& route, bool on) {
  std::vector<std::string> routes;
  std::copy_if(approved.begin(), approved.end(), std::back_inserter(routes),
               [&route](const std::string& r) { return r != route; });
  if (on) routes.push_back(route);
  return routes;
}

QString routeLabel(const std::string& route) {
  if (route == "0.0.0.0/0" || route == "::/0") return qs(route) + QStringLiteral(" (Exit-Node)");
  return qs(route);
}

} // namespace tdw::app::admin_rules
