#pragma once

// The rows of the device table as an item model: one row per shown device
// in the table's order, five columns. The rows point into a snapshot of the
// application model, which they keep alive: the model's current one, or
// while new rows for a large tailnet are being sorted, the one before.

#include <QAbstractTableModel>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "main_window/device_rows.h"
#include "tidewell/records.h"

namespace tdw::app {

namespace bn = tdw::bindings;

// The role under which every cell gives its row's device.
inline constexpr int kDeviceRole = Qt::UserRole + 1;
// The device of an index of the device table, none for any other index.
const bn::Device* deviceAt(const QModelIndex& index);

class DeviceTableModel final : public QAbstractTableModel {
  Q_OBJECT
 public:
  using QAbstractTableModel::QAbstractTableModel;

  // Rows that point into `snapshot`, which they keep alive.
  void setRows(std::vector<const bn::Device*> rows, std::shared_ptr<const void> snapshot);
  const std::vector<const bn::Device*>& rows() const { return rows_; }
  // The row of the device with the key, none when it is not shown.
  std::optional<int> rowOf(const std::string& key) const;
  const bn::Device* device(int row) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  static QString columnTitle(TableColumn column);

 private:
  std::vector<const bn::Device*> rows_;
  std::shared_ptr<const void> snapshot_;
};

} // namespace tdw::app
