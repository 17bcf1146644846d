#include "model/name_order.h"

#include <QCollator>
#include <QLocale>

namespace tdw::app {

int compareNames(const QString& a, const QString& b) {
  // One collator per thread: QCollator is not safe to share between threads.
  static thread_local const QCollator collator = [] {
    QCollator c{QLocale(QLocale::German, QLocale::Germany)};
    c.setNumericMode(true);
    c.setCaseSensitivity(Qt::CaseInsensitive);
    return c;
  }();
  return collator.compare(a, b);
}

} // namespace tdw::app
