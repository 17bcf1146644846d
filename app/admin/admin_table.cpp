/*
 * Wraps a tree widget as a flat, unsorted, single-selection table whose rows carry a 64-bit record
 * id in a custom data role of column 0. setRows either refreshes the cells in place, when the
 * sequence of ids is unchanged, or rebuilds all items and restores the selected id; fill writes
 * one row's text, font and colour. The id role also drives selection, the row under the pointer,
 * and the context menu signal.
 */
#include "admin/admin_table.h"

#include <QHeaderView>
#include <QStyledItemDelegate>
#include <algorithm>

#include "admin/admin_style.h"
#include "kit/style.h"

namespace tdw::app {
namespace {

// The data role on column 0 that holds each row's id; idOf reads it back and gives 0 for an item
// without it.
constexpr int kIdRole = Qt::UserRole + 1;

// Rows with some air above and below their text.
class RowDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Adds 8 pixels to both the height and the width of every cell's default size.
    size.setHeight(size.height() + 8);
    size.setWidth(size.width() + 8);
    return size;
  }
};

std::uint64_t idOf(const QTreeWidgetItem& item) { return item.data(0, kIdRole).toULongLong(); }

} // namespace

AdminTable::AdminTable(const QStringList& titles, QWidget* parent) : QTreeWidget(parent) {
  setColumnCount(static_cast<int>(titles.size()));
  setHeaderLabels(titles);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setSortingEnabled(false);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setAlternatingRowColors(true);
  setFrameShape(QFrame::NoFrame);
  setContextMenuPolicy(Qt::CustomContextMenu);
  setTextElideMode(Qt::ElideRight);
  setItemDelegate(new RowDelegate(this));
  header()->setSectionsMovable(false);
  header()->setSectionsClickable(false);
  header()->setStretchLastSection(true);
  header()->setDefaultSectionSize(150);
  connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    std::vector<std::uint64_t> ids;
    // Right-clicking outside the rows still emits the signal, with an empty id list.
    if (auto id = idAt(pos)) ids.push_back(*id);
    emit menuRequested(std::move(ids), viewport()->mapToGlobal(pos));
  });
}

void AdminTable::setFixedColumnWidth(int column, int width) {
  header()->setSectionResizeMode(column, QHeaderView::Fixed);
  header()->resizeSection(column, width);
}

void AdminTable::fitColumnToContents(int column) {
  header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
}

std::vector<std::uint64_t> AdminTable::rowIds() const {
  std::vector<std::uint64_t> ids;
  ids.reserve(static_cast<std::size_t>(topLevelItemCount()));
  for (int i = 0; i < topLevelItemCount(); ++i) ids.push_back(idOf(*topLevelItem(i)));
  return ids;
}

void AdminTable::setRows(const std::vector<Row>& rows) {
  std::vector<std::uint64_t> ids;
  ids.reserve(rows.size());
  for (const Row& row : rows) ids.push_back(row.id);
  // With the same ids in the same order, only the cells change, so the selection and the scroll
  // position are left untouched.
  if (ids == rowIds()) {
    for (std::size_t i = 0; i < rows.size(); ++i) fill(*topLevelItem(static_cast<int>(i)), rows[i]);
    return;
  }
  // Read before clear(), which drops the items and the selection with them.
  const std::optional<std::uint64_t> selected = selectedId();
  clear();
  QList<QTreeWidgetItem*> items;
  items.reserve(static_cast<qsizetype>(rows.size()));
  for (const Row& row : rows) {
    auto* item = new QTreeWidgetItem;
    fill(*item, row);
    items.push_back(item);
  }
  addTopLevelItems(items);
  selectId(selected);
  // Columns grow to show their cells whole; none shrinks under the user.
  for (int c = 0; c + 1 < columnCount(); ++c) {
    // Only user-resizable columns grow; fixed and fit-to-contents columns keep their own mode, and
    // the last column is skipped because it stretches. Example: a column 150 wide whose widest
    // cell needs 220 becomes 220, while one whose widest cell needs 90 stays 150.
    if (header()->sectionResizeMode(c) != QHeaderView::Interactive) continue;
    header()->resizeSection(c, std::max(header()->sectionSize(c), sizeHintForColumn(c)));
  }
}

void AdminTable::fill(QTreeWidgetItem& item, const Row& row) {
  item.setData(0, kIdRole, QVariant::fromValue<qulonglong>(row.id));
  for (std::size_t c = 0; c < row.cells.size() && c < static_cast<std::size_t>(columnCount()); ++c) {
    const int column = static_cast<int>(c);
    const Cell& cell = row.cells[c];
    item.setText(column, cell.text);
    // The font starts from the table's font each time, so a reused item loses any weight or
    // monospace it had before; Mono replaces the whole font.
    QFont cell_font = font();
    if (cell.style == Style::Medium) cell_font.setWeight(QFont::Medium);
    if (cell.style == Style::Mono) cell_font = style::monospace();
    item.setFont(column, cell_font);
    if (cell.color) {
      item.setForeground(column, *cell.color);
    } else if (cell.style == Style::Secondary) {
      item.setForeground(column, style::secondary(palette()));
    } else {
      // Clearing the role removes any colour left over from an earlier fill of the same item.
      item.setData(column, Qt::ForegroundRole, QVariant());
    }
  }
}

std::optional<std::uint64_t> AdminTable::selectedId() const {
  const QList<QTreeWidgetItem*> items = selectedItems();
  if (items.isEmpty()) return std::nullopt;
  return idOf(*items.front());
}

void AdminTable::selectId(std::optional<std::uint64_t> id) {
  for (int i = 0; i < topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = topLevelItem(i);
    if (id && idOf(*item) == *id) {
      setCurrentItem(item);
      return;
    }
  }
  // A null id, or one that no row has, leaves nothing selected.
  clearSelection();
}

std::optional<std::uint64_t> AdminTable::idAt(const QPoint& viewport_pos) const {
  const QTreeWidgetItem* item = itemAt(viewport_pos);
  if (!item) return std::nullopt;
  return idOf(*item);
}

} // namespace tdw::app
