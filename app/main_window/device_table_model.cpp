#include "main_window/device_table_model.h"

#include <QApplication>
#include <QBrush>
#include <QPalette>

#include "device/style.h"
#include "main_window/status_cell.h"
#include "model/device_display.h"
#include "model/qt_text.h"

namespace tdw::app {

const bn::Device* deviceAt(const QModelIndex& index) {
  if (!index.isValid()) return nullptr;
  return static_cast<const bn::Device*>(index.data(kDeviceRole).value<const void*>());
}

void DeviceTableModel::setRows(std::vector<const bn::Device*> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

std::optional<int> DeviceTableModel::rowOf(const std::string& key) const {
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i]->key == key) return static_cast<int>(i);
  }
  return std::nullopt;
}

const bn::Device* DeviceTableModel::device(int row) const {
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
  const QPalette palette = QApplication::palette();
  switch (column) {
  case TableColumn::Name:
    if (role == Qt::AccessibleTextRole) return qs(d->name);
    return {};
  case TableColumn::IP:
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
    if (role != Qt::DisplayRole && role != Qt::ForegroundRole && role != Qt::ToolTipRole) return {};
    const StatusCellLook look = statusCellLook(*d, palette);
    if (role == Qt::DisplayRole) return look.text;
    if (role == Qt::ForegroundRole) return QBrush(look.color);
    return look.toolTip.isEmpty() ? QVariant() : QVariant(look.toolTip);
  }
  }
  return {};
}

QVariant DeviceTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= kTableColumnCount) return {};
  if (role == Qt::DisplayRole) return columnTitle(static_cast<TableColumn>(section));
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
  return {};
}

Qt::ItemFlags DeviceTableModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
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
