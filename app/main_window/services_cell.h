#pragma once

// The device table's "Dienste" cell: the device's service badges in their
// compact form, at the cell's leading edge.

#include <QStyledItemDelegate>
#include <memory>
#include <string>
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

  // The same a device at a time, for a list measured over several turns.
  // Rows with the same services have the same badges: each set is measured
  // once.
  class Widest {
   public:
    void add(ServicesCellDelegate& cell, const tdw::bindings::Device& device);
    // Margins included.
    int width() const;

   private:
    std::vector<std::vector<std::string>> seen_;
    int widest_ = 0;
  };

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  std::unique_ptr<CellMarks> marks_;
};

} // namespace tdw::app
