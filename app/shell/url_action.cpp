/*
 * Turns a URL into a UrlAction: the host picks the action, and query items or the last path
 * segment supply its arguments. The query is split by hand and each piece is decoded afterwards,
 * with items that lack "=" kept apart from those with an empty value.
 */
#include "shell/url_action.h"

#include <QUrl>
#include <vector>

#include "model/qt_text.h"

namespace tdw::app {
namespace {

struct QueryItem {
  QString name;
  std::optional<QString> value; // none for an item without "="
};

// Query items in order; names and values percent-decoded ("+" stays "+").
std::vector<QueryItem> queryItems(const QUrl& url) {
  std::vector<QueryItem> items;
  if (!url.hasQuery()) return items;
  // Splitting the still-encoded text keeps an encoded "&" or "=" inside a value from splitting it.
  const QString query = url.query(QUrl::FullyEncoded);
  for (const QString& piece : query.split(QLatin1Char('&'))) {
    const qsizetype eq = piece.indexOf(QLatin1Char('='));
    const auto decode = [](const QString& text) {
      return QUrl::fromPercentEncoding(text.toUtf8());
    };
    if (eq < 0) {
      items.push_back({decode(piece), std::nullopt});
    } else {
      items.push_back({decode(piece.left(eq)), decode(piece.mid(eq + 1))});
    }
  }
  return items;
}

// The first item with that name decides: "tab" without "=" gives none, while "tab=" gives an empty
// string.
std::optional<std::string> parameter(const std::vector<QueryItem>& items, const QString& name) {
  for (const QueryItem& item : items) {
    if (item.name != name) continue;
    if (!item.value) return std::nullopt;
    return utf8(*item.value);
  }
  return std::nullopt;
}

// "device" or "name", whichever comes first, when it has a non-empty value;
// else the last non-empty path segment.
std::optional<std::string> deviceText(const QUrl& url, const std::vector<QueryItem>& items) {
  for (const QueryItem& item : items) {
    if (item.name != QLatin1String("device") && item.name != QLatin1String("name")) continue;
    if (item.value && !item.value->isEmpty()) return utf8(*item.value);
    // The first "device" or "name" item ends the search even when empty, so "?name=&device=x"
    // falls back to the path.
    break;
  }
  const QStringList segments = url.path(QUrl::FullyDecoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
  if (segments.isEmpty()) return std::nullopt;
  // For example, a path "/a/b/" gives "b".
  return utf8(segments.last());
}

} // namespace

std::optional<UrlAction> parseUrlAction(const QString& text) {
  const QUrl url(text, QUrl::StrictMode);
  // Any non-empty scheme passes; only the host selects the action.
  if (!url.isValid() || url.scheme().isEmpty()) return std::nullopt;
  const QString host = url.host(QUrl::FullyDecoded).toLower();
  const std::vector<QueryItem> items = queryItems(url);

  if (host == QLatin1String("preview-menu")) return url_action::PreviewMenu{};
  if (host == QLatin1String("quick")) return url_action::Quick{parameter(items, QStringLiteral("q"))};
  if (host == QLatin1String("settings")) {
    return url_action::Settings{parameter(items, QStringLiteral("tab"))};
  }
  if (host == QLatin1String("admin")) {
    return url_action::Admin{parameter(items, QStringLiteral("server")),
                             parameter(items, QStringLiteral("section"))};
  }
  // Any other host is a device action whose kind comes from the host name. "tidewell:NAME" has an
  // empty host and takes NAME from the path.
  return url_action::Device{kindFromName(utf8(host)), deviceText(url, items)};
}

} // namespace tdw::app
