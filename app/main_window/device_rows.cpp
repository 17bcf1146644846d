#include "main_window/device_rows.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QLocale>
#include <algorithm>
#include <numeric>

#include "model/device_display.h"
#include "model/qt_text.h"

namespace tdw::app {
namespace {

const QCollator& textCollator() {
  static const QCollator collator = [] {
    QCollator c{QLocale(QLocale::German, QLocale::Germany)};
    c.setNumericMode(true);
    c.setCaseSensitivity(Qt::CaseInsensitive);
    return c;
  }();
  return collator;
}

// The sort values of one column for every row, computed once per sort.
struct ColumnKeys {
  bool ascending = true;
  std::vector<QCollatorSortKey> text;
  std::vector<std::int64_t> number;

  int compare(std::size_t a, std::size_t b) const {
    int result = 0;
    if (!number.empty()) {
      result = number[a] < number[b] ? -1 : (number[b] < number[a] ? 1 : 0);
    } else {
      result = text[a].compare(text[b]);
    }
    return ascending ? result : -result;
  }
};

ColumnKeys keysFor(const std::vector<const bn::Device*>& devices, const SortKey& key) {
  ColumnKeys keys;
  keys.ascending = key.ascending;
  if (key.column == TableColumn::Status) {
    keys.number.reserve(devices.size());
    for (const bn::Device* d : devices) keys.number.push_back(sortLastSeen(*d));
    return keys;
  }
  const QCollator& collator = textCollator();
  keys.text.reserve(devices.size());
  for (const bn::Device* d : devices) {
    switch (key.column) {
    case TableColumn::IP: keys.text.push_back(collator.sortKey(qs(sortIP(*d)))); break;
    case TableColumn::Owner: keys.text.push_back(collator.sortKey(qs(ownerLabel(*d)))); break;
    default: keys.text.push_back(collator.sortKey(qs(d->name))); break;
    }
  }
  return keys;
}

} // namespace

SortOrder initialSortOrder() { return {{TableColumn::Status, false}, {TableColumn::Name, true}}; }

bool isSortable(TableColumn column) { return column != TableColumn::Services; }

SortOrder afterHeaderClick(SortOrder order, TableColumn column) {
  if (!isSortable(column)) return order;
  if (!order.empty() && order.front().column == column) {
    order.front().ascending = !order.front().ascending;
    return order;
  }
  SortKey key{column, true};
  const auto found = std::find_if(order.begin(), order.end(), [column](const SortKey& k) { return k.column == column; });
  if (found != order.end()) {
    key = *found;
    order.erase(found);
  }
  order.insert(order.begin(), key);
  return order;
}

std::vector<const bn::Device*> sortedRows(std::vector<const bn::Device*> devices, const SortOrder& order) {
  std::vector<ColumnKeys> keys;
  for (const SortKey& key : order) {
    if (isSortable(key.column)) keys.push_back(keysFor(devices, key));
  }
  if (keys.empty()) return devices;
  std::vector<std::size_t> index(devices.size());
  std::iota(index.begin(), index.end(), std::size_t{0});
  std::stable_sort(index.begin(), index.end(), [&keys](std::size_t a, std::size_t b) {
    for (const ColumnKeys& k : keys) {
      if (const int c = k.compare(a, b); c != 0) return c < 0;
    }
    return false;
  });
  std::vector<const bn::Device*> sorted;
  sorted.reserve(devices.size());
  for (std::size_t i : index) sorted.push_back(devices[i]);
  return sorted;
}

QString onlineSubtitle(const std::vector<const bn::Device*>& rows) {
  const auto online = std::count_if(rows.begin(), rows.end(), [](const bn::Device* d) { return d->online; });
  return QStringLiteral("%1 von %2 online").arg(online).arg(rows.size());
}

} // namespace tdw::app
