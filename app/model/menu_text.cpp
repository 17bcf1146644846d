/*
 * Returns a copy with each & turned into &&; the input stays unchanged.
 */
#include "model/menu_text.h"

namespace tdw::app {

QString menuText(const QString& text) {
  QString escaped = text;
  escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
  return escaped;
}

} // namespace tdw::app
