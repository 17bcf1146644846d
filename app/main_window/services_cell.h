#pragma once

// The device table's "Dienste" cell: the device's service badges in their
// compact form, at the cell's leading edge.

#include <QStyledItemDelegate>
#include <memory>
#include <vector>

#include "tidewell/records.h"

namespace tdw::app {

class CellMarks;

class ServicesCellDelegate final : public QStyledItemDelegate {
  Q_OBJECT
 public:
  explicit ServicesCellDelegate(QObject* parent = nullptr);
  ~ServicesCellDelegate() override;

  // The width the widest badges of the rows need, margins included.
  int widestBadges(const std::vector<const tdw::bindings::Device*>& rows);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  std::unique_ptr<CellMarks> marks_;
};

} // namespace tdw::app
