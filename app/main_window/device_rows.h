#pragma once

// The device table's rows: its five columns, the ordered list of sort keys
// with the header-click rule, and the stable sort of the shown devices.

#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "tidewell/records.h"

namespace tdw::app {

namespace bn = tdw::bindings;

enum class TableColumn { Name, IP, Services, Owner, Status };
inline constexpr int kTableColumnCount = 5;

struct SortKey {
  TableColumn column = TableColumn::Name;
  bool ascending = true;
  bool operator==(const SortKey&) const = default;
};
using SortOrder = std::vector<SortKey>;

// Status (last seen) descending, then the name ascending.
SortOrder initialSortOrder();
bool isSortable(TableColumn column);
// A click on a column header: the column's key moves to the front (keeping
// the direction it had, ascending when it had none); a click on the column
// that already leads reverses it. Unsortable columns change nothing.
SortOrder afterHeaderClick(SortOrder order, TableColumn column);

// The devices in the given order: text keys compare as German text
// (letter case aside, digit runs by their value), the status key as a
// number; devices equal under every key keep their order.
std::vector<const bn::Device*> sortedRows(std::vector<const bn::Device*> devices, const SortOrder& order);

// The same sort a slice at a time, so that the rows of a large tailnet are
// sorted over several turns of the event loop: the sort keys first (the
// text keys are what costs), then runs sorted alone, then merged pairwise.
// The devices must stay valid until the rows are taken.
class RowSorter {
 public:
  RowSorter(std::vector<const bn::Device*> devices, const SortOrder& order);
  ~RowSorter();
  RowSorter(RowSorter&&) noexcept;
  RowSorter& operator=(RowSorter&&) noexcept;

  // Sorts on by about `budget` devices (a key computed, a device placed);
  // true once the rows are sorted.
  bool step(std::size_t budget);
  bool done() const;
  // The sorted rows, once done.
  std::vector<const bn::Device*> take();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// "{online} von {total} online" over the shown rows.
QString onlineSubtitle(const std::vector<const bn::Device*>& rows);

} // namespace tdw::app
