/*
 * Exposes a vector of device pointers as a flat five-column table. It holds the snapshot they
 * point into through a type-erased shared_ptr so the pointers stay valid while shown. setRows
 * replaces rows and snapshot together, and data answers per column and role. The raw device
 * pointer travels through kDeviceRole, and deviceAt unwraps it for callers that hold only an
 * index.
 */
#include "main_window/device_table_model.h"

#include <QApplication>
#include <QBrush>
#include <QPalette>

#include "kit/style.h"
#include "main_window/status_cell.h"
#include "model/device_display.h"
#include "model/disposal.h"
#include "model/qt_text.h"

namespace tdw::app {

const bn::Device* deviceAt(const QModelIndex& index) {
  if (!index.isValid()) return nullptr;
  // The pointer is valid only while the model still holds the snapshot it came from.
  return static_cast<const bn::Device*>(index.data(kDeviceRole).value<const void*>());
}

void DeviceTableModel::setRows(std::vector<const bn::Device*> rows, std::shared_ptr<const void> snapshot) {
  // The list grows or shrinks at its end and then changes its layout: the
  // table adjusts its row sections instead of building them all again,
  // which for a large tailnet takes a good part of a frame.
  const int before = static_cast<int>(rows_.size());
  const int after = static_cast<int>(rows.size());
  // Shrinking drops the tail: going from 10 rows to 7 removes rows 7 to 9.
  if (after < before) {
    beginRemoveRows({}, after, before - 1);
    rows_.resize(rows.size());
    endRemoveRows();
  } else if (after > before) {
    beginInsertRows({}, before, after - 1);
    // Growing appends the new tail so the row count matches before the layout change; the whole
    // list is then replaced in order.
    rows_.insert(rows_.end(), rows.begin() + before, rows.end());
    endInsertRows();
  }
  emit layoutAboutToBeChanged();
  rows_ = std::move(rows);
  // The old snapshot is kept in `replaced` until after layoutChanged, so the old rows' devices
  // stay valid while the change is announced.
  std::shared_ptr<const void> replaced = std::exchange(snapshot_, std::move(snapshot));
  emit layoutChanged();
  // A snapshot of a large tailnet takes long to free: the last holder lets
  // it go off the main thread.
  disposeLater(std::move(replaced));
}

// Linear search that returns the first row whose device has the key.
std::optional<int> DeviceTableModel::rowOf(const std::string& key) const {
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i]->key == key) return static_cast<int>(i);
  }
  return std::nullopt;
}

const bn::Device* DeviceTableModel::device(int row) const {
  // Out-of-range rows give null, which makes data return an empty variant.
  if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) return nullptr;
  return rows_[static_cast<std::size_t>(row)];
}

int DeviceTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int DeviceTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kTableColumnCount;
}

QVariant DeviceTableModel::data(const QModelIndex& index, int role) const {
  const bn::Device* d = device(index.row());
  if (!d) return {};
  if (role == kDeviceRole) return QVariant::fromValue(static_cast<const void*>(d));
  const auto column = static_cast<TableColumn>(index.column());
  // Colours come from the application palette, not from the view's palette.
  const QPalette palette = QApplication::palette();
  switch (column) {
  case TableColumn::Name:
    // Name carries only accessible text; its cell shows no display text from the model.
    if (role == Qt::AccessibleTextRole) return qs(d->name);
    return {};
  case TableColumn::IP:
    // A device without an IPv4 address shows an en dash.
    if (role == Qt::DisplayRole) return d->ipv4 ? qs(*d->ipv4) : QStringLiteral("–");
    if (role == Qt::FontRole) return style::monospace(style::TextStyle::Callout);
    if (role == Qt::ForegroundRole) return QBrush(style::secondary(palette));
    return {};
  case TableColumn::Services: return {};
  case TableColumn::Owner:
    if (role == Qt::DisplayRole) return qs(ownerLabel(*d));
    if (role == Qt::ForegroundRole) return QBrush(style::secondary(palette));
    return {};
  case TableColumn::Status: {
    // Other roles return early so the status look is computed only when one of these three roles
    // needs it.
    if (role != Qt::DisplayRole && role != Qt::ForegroundRole && role != Qt::ToolTipRole) return {};
    const StatusCellLook look = statusCellLook(*d, palette);
    if (role == Qt::DisplayRole) return look.text;
    if (role == Qt::ForegroundRole) return QBrush(look.color);
    // An empty tooltip becomes a null variant, so no tooltip appears.
    return look.toolTip.isEmpty() ? QVariant() : QVariant(look.toolTip);
  }
  }
  return {};
}

QVariant DeviceTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Only horizontal sections within the five columns have header data.
  if (orientation != Qt::Horizontal || section < 0 || section >= kTableColumnCount) return {};
  if (role == Qt::DisplayRole) return columnTitle(static_cast<TableColumn>(section));
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
  return {};
}

Qt::ItemFlags DeviceTableModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  // Rows can be selected but not edited.
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

QString DeviceTableModel::columnTitle(TableColumn column) {
  switch (column) {
  case TableColumn::Name: return QStringLiteral("Name");
  case TableColumn::IP: return QStringLiteral("IP");
  case TableColumn::Services: return QStringLiteral("Dienste");
  case TableColumn::Owner: return QStringLiteral("Besitzer / Tags");
  case TableColumn::Status: return QStringLiteral("Status");
  }
  return {};
}

} // namespace tdw::app
