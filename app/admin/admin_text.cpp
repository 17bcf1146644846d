/*
 * Implements the fixed text rules of the administration pages: trimming typed input, splitting a
 * tag list, formatting dates, and how pre-auth keys read in the table.
 */
#include "admin/admin_text.h"

#include <QList>

#include "model/fmt.h"

namespace tdw::app::admin {
namespace {

bool isHorizontalSpace(QChar c) {
  // Matches the tab and every character in the Unicode space-separator category; newlines belong
  // to neither, so they stay.
  return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

} // namespace

QString trimmedHorizontal(const QString& text) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && isHorizontalSpace(text[begin])) ++begin;
  while (end > begin && isHorizontalSpace(text[end - 1])) --end;
  return text.mid(begin, end - begin);
}

std::vector<std::string> splitTags(const QString& text) {
  std::vector<std::string> tags;
  QString piece;
  auto flush = [&] {
    if (!piece.isEmpty()) tags.push_back(piece.toStdString());
    piece.clear();
  };
  for (QChar c : text) {
    // Example: "tag:a, tag:b" gives ["tag:a", "tag:b"]; ",,  x" gives ["x"]; a tab stays inside
    // its piece.
    if (c == QLatin1Char(',') || c == QLatin1Char(' ')) {
      flush();
    } else {
      piece += c;
    }
  }
  flush();
  return tags;
}

QString dateOrDash(const std::optional<bn::Time>& when) {
  return when ? fmt::dateTime(*when) : QStringLiteral("–");
}

bool isMaskedKey(std::string_view key) { return key.ends_with("***"); }

QString abbreviatedKey(const QString& key) {
  // Counted in characters, not UTF-16 units.
  const QList<uint> chars = key.toUcs4();
  // Example: a 20-character key becomes its first 10 characters, "…" and its last 4, 15 characters
  // in all.
  if (chars.size() <= 16) return key;
  const QString head = QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.constData()), 10);
  const QString tail =
      QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.constData() + chars.size() - 4), 4);
  return head + QStringLiteral("…") + tail;
}

QString keyType(const bn::HsPreAuthKey& key) {
  QString type = key.reusable ? QStringLiteral("mehrfach") : QStringLiteral("einmalig");
  if (key.ephemeral) type += QStringLiteral(", flüchtig");
  return type;
}

KeyStatus keyStatus(const bn::HsPreAuthKey& key) {
  // Expiry is checked first, so an expired key reads "abgelaufen" even when it has been used.
  if (key.expired) return {QStringLiteral("abgelaufen"), false};
  if (key.used && !key.reusable) return {QStringLiteral("benutzt"), false};
  if (key.used) return {QStringLiteral("aktiv, benutzt"), true};
  return {QStringLiteral("aktiv"), true};
}

bool isListed(const bn::HsPreAuthKey& key, bool show_expired) {
  return show_expired || (!key.expired && (!key.used || key.reusable));
}

} // namespace tdw::app::admin
