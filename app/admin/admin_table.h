#pragma once

// The table of an administration page: one row per record, identified by
// the record's id, in the order given (no sorting), single selection that
// follows the id across reloads, and a context menu request for the row
// under the pointer. Every cell is plain text.

#include <QColor>
#include <QFont>
#include <QPoint>
#include <QStringList>
#include <QTreeWidget>
#include <cstdint>
#include <optional>
#include <vector>

namespace tdw::app {

class AdminTable final : public QTreeWidget {
  Q_OBJECT
 public:
  enum class Style { Plain, Secondary, Medium, Mono };
  struct Cell {
    QString text;
    Style style = Style::Plain;
    std::optional<QColor> color; // overrides the style's colour
  };
  struct Row {
    std::uint64_t id = 0;
    std::vector<Cell> cells;
  };

  AdminTable(const QStringList& titles, QWidget* parent = nullptr);

  // A column of fixed width in pixels.
  void setFixedColumnWidth(int column, int width);
  // A column as wide as its widest cell.
  void fitColumnToContents(int column);

  // Shows `rows`; when their ids are the ones shown, in the same order, the
  // cells are updated in place, else the rows are replaced. The selected id
  // stays selected while a row has it.
  void setRows(const std::vector<Row>& rows);
  // The ids of the rows, top to bottom.
  std::vector<std::uint64_t> rowIds() const;
  std::optional<std::uint64_t> selectedId() const;
  void selectId(std::optional<std::uint64_t> id);
  // The id of the row at a point of the viewport, none outside the rows.
  std::optional<std::uint64_t> idAt(const QPoint& viewport_pos) const;

 signals:
  // A context menu was asked for: `ids` holds the row under the pointer,
  // empty outside the rows.
  void menuRequested(std::vector<std::uint64_t> ids, QPoint global_pos);

 private:
  void fill(QTreeWidgetItem& item, const Row& row);
};

} // namespace tdw::app
