/*
 * Implements the device table's sorting. A shared German collator builds the text keys, and
 * per-column key vectors hold each column's sort values. RowSorter is a resumable stable merge
 * sort that moves through Keys, Runs, Merge and Rows phases, doing a bounded amount of work per
 * step. sortedRows drives the same sorter with an unlimited budget. Also defines the header-click
 * rule and the online subtitle.
 */
#include "main_window/device_rows.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QLocale>
#include <algorithm>
#include <limits>
#include <numeric>

#include "model/device_display.h"
#include "model/qt_text.h"

namespace tdw::app {
namespace {

// Built once on first use: numeric mode sorts "host2" before "host10", and letter case is ignored.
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
  TableColumn column = TableColumn::Name;
  bool ascending = true;
  std::vector<QCollatorSortKey> text;
  std::vector<std::int64_t> number;

  // Status compares its integer keys, every other column compares collation keys; a descending key
  // negates the result.
  int compare(std::size_t a, std::size_t b) const {
    int result = 0;
    if (column == TableColumn::Status) {
      result = number[a] < number[b] ? -1 : (number[b] < number[a] ? 1 : 0);
    } else {
      result = text[a].compare(text[b]);
    }
    return ascending ? result : -result;
  }

  // Appends the key of one more device.
  void add(const bn::Device& d) {
    if (column == TableColumn::Status) {
      number.push_back(sortLastSeen(d));
      return;
    }
    const QCollator& collator = textCollator();
    switch (column) {
    case TableColumn::IP: text.push_back(collator.sortKey(qs(sortIP(d)))); break;
    case TableColumn::Owner: text.push_back(collator.sortKey(qs(ownerLabel(d)))); break;
    // The default branch covers Name; Services never gets here because the constructor skips
    // unsortable columns.
    default: text.push_back(collator.sortKey(qs(d.name))); break;
    }
  }
};

// Devices are sorted alone in runs of this many, then merged pairwise.
constexpr std::size_t kRun = 256;

} // namespace

// The devices, their keys, and the order built so far: `index` holds
// positions into `devices`; sorted runs of `width` devices each while
// merging, the pass under way writing into `merged`.
struct RowSorter::State {
  enum class Phase { Keys, Runs, Merge, Rows, Done };

  std::vector<const bn::Device*> devices;
  std::vector<ColumnKeys> keys;
  std::vector<std::size_t> index;
  std::vector<std::size_t> merged;
  std::vector<const bn::Device*> sorted;
  Phase phase = Phase::Keys;
  std::size_t next = 0;  // the next device to key, run to sort, place to fill or row to list
  std::size_t width = kRun;
  std::size_t left = 0;  // while merging a pair: the next of each run
  std::size_t right = 0;

  // Keys are checked in priority order and the first non-zero comparison decides; devices equal
  // under all keys compare as not less, which is what keeps the sort stable.
  bool less(std::size_t a, std::size_t b) const {
    for (const ColumnKeys& k : keys) {
      if (const int c = k.compare(a, b); c != 0) return c < 0;
    }
    return false;
  }
};

RowSorter::RowSorter(std::vector<const bn::Device*> devices, const SortOrder& order)
    : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.devices = std::move(devices);
  for (const SortKey& key : order) {
    // Unsortable columns are skipped, so an order made only of them sorts nothing.
    if (!isSortable(key.column)) continue;
    ColumnKeys& k = s.keys.emplace_back();
    k.column = key.column;
    k.ascending = key.ascending;
    if (key.column == TableColumn::Status) {
      k.number.reserve(s.devices.size());
    } else {
      k.text.reserve(s.devices.size());
    }
  }
  s.index.resize(s.devices.size());
  // The index starts as the identity 0..n-1, and the phases rearrange only these positions.
  std::iota(s.index.begin(), s.index.end(), std::size_t{0});
  // No usable key or fewer than two devices: the input order is already the result.
  if (s.keys.empty() || s.devices.size() < 2) {
    s.sorted = std::move(s.devices);
    s.phase = State::Phase::Done;
  }
}

RowSorter::~RowSorter() = default;
RowSorter::RowSorter(RowSorter&&) noexcept = default;
RowSorter& RowSorter::operator=(RowSorter&&) noexcept = default;

bool RowSorter::done() const { return state_->phase == State::Phase::Done; }

bool RowSorter::step(std::size_t budget) {
  State& s = *state_;
  const std::size_t n = s.devices.size();
  const auto less = [&s](std::size_t a, std::size_t b) { return s.less(a, b); };
  std::size_t spent = 0;
  while (spent < budget && s.phase != State::Phase::Done) {
    switch (s.phase) {
    case State::Phase::Keys: {
      // Each device costs one key per column, so the remaining budget is split by the key count,
      // with at least one device per step so a small budget still progresses. Budget 100 with 3
      // keys gives 33 devices.
      const std::size_t count = std::min(n - s.next, std::max<std::size_t>(1, (budget - spent) / s.keys.size()));
      const std::size_t end = s.next + count;
      for (ColumnKeys& k : s.keys) {
        for (std::size_t i = s.next; i < end; ++i) k.add(*s.devices[i]);
      }
      spent += (end - s.next) * s.keys.size();
      s.next = end;
      if (s.next == n) {
        s.phase = State::Phase::Runs;
        s.next = 0;
      }
      break;
    }
    case State::Phase::Runs: {
      // Each run of up to 256 devices is sorted whole, so one step can overshoot its budget by up
      // to a run.
      const std::size_t end = s.next + std::min(n - s.next, kRun);
      std::stable_sort(s.index.begin() + static_cast<std::ptrdiff_t>(s.next),
                       s.index.begin() + static_cast<std::ptrdiff_t>(end), less);
      spent += end - s.next;
      s.next = end;
      if (s.next == n) {
        // If one run covers every device (n = 200, width 256), merging is skipped.
        s.phase = s.width >= n ? State::Phase::Rows : State::Phase::Merge;
        s.next = 0;
        if (s.phase == State::Phase::Merge) s.merged.resize(n);
      }
      break;
    }
    case State::Phase::Merge: {
      // Pairs of runs into `merged`, place by place, so that a pair can be
      // merged over several steps; on a tie the left run's device comes
      // first (a run without a partner is copied).
      const std::size_t lo = s.next - s.next % (2 * s.width);
      const std::size_t mid = lo + std::min(n - lo, s.width);
      const std::size_t hi = mid + std::min(n - mid, s.width);
      // Left and right are reset only at the start of a pair; a step that resumes mid-pair keeps
      // the previous positions.
      if (s.next == lo) {
        s.left = lo;
        s.right = mid;
      }
      // Never crosses the end of the current pair, so each loop iteration handles a single pair.
      const std::size_t end = s.next + std::min(hi - s.next, budget - spent);
      for (std::size_t k = s.next; k < end; ++k) {
        // Takes from the right only when it is strictly less, so ties keep the left run's device
        // first.
        const bool take_right = s.right < hi && (s.left == mid || less(s.index[s.right], s.index[s.left]));
        s.merged[k] = take_right ? s.index[s.right++] : s.index[s.left++];
      }
      spent += end - s.next;
      s.next = end;
      if (s.next == n) {
        // The finished pass becomes the new index, and the run width doubles. With n = 900, widths
        // 256 and 512 each take one pass before 1024 ≥ 900 ends merging.
        s.index.swap(s.merged);
        s.width *= 2;
        s.next = 0;
        if (s.width >= n) s.phase = State::Phase::Rows;
      }
      break;
    }
    case State::Phase::Rows: {
      // The devices in their sorted order.
      const std::size_t end = s.next + std::min(n - s.next, budget - spent);
      s.sorted.reserve(n);
      // Positions in the index map back to device pointers.
      for (std::size_t i = s.next; i < end; ++i) s.sorted.push_back(s.devices[s.index[i]]);
      spent += end - s.next;
      s.next = end;
      if (s.next == n) s.phase = State::Phase::Done;
      break;
    }
    case State::Phase::Done: break;
    }
  }
  return s.phase == State::Phase::Done;
}

// Moves the rows out, so it is meant to be called once, after done.
std::vector<const bn::Device*> RowSorter::take() { return std::move(state_->sorted); }

SortOrder initialSortOrder() { return {{TableColumn::Status, false}, {TableColumn::Name, true}}; }

bool isSortable(TableColumn column) { return column != TableColumn::Services; }

SortOrder afterHeaderClick(SortOrder order, TableColumn column) {
  if (!isSortable(column)) return order;
  // Clicking the column that already leads only flips its direction.
  if (!order.empty() && order.front().column == column) {
    order.front().ascending = !order.front().ascending;
    return order;
  }
  SortKey key{column, true};
  const auto found = std::find_if(order.begin(), order.end(), [column](const SortKey& k) { return k.column == column; });
  // A column already in the order moves to the front with its direction. From [Status desc, Name
  // asc], clicking Name gives [Name asc, Status desc]; clicking Name again gives [Name desc,
  // Status desc].
  if (found != order.end()) {
    key = *found;
    order.erase(found);
  }
  order.insert(order.begin(), key);
  return order;
}

std::vector<const bn::Device*> sortedRows(std::vector<const bn::Device*> devices, const SortOrder& order) {
  RowSorter sorter(std::move(devices), order);
  // With an unlimited budget the first call runs every phase to completion.
  while (!sorter.step(std::numeric_limits<std::size_t>::max())) {
  }
  return sorter.take();
}

QString onlineSubtitle(const std::vector<const bn::Device*>& rows) {
  // Counts only the rows passed in, so it reflects the filtered list rather than the whole
  // tailnet.
  const auto online = std::count_if(rows.begin(), rows.end(), [](const bn::Device* d) { return d->online; });
  return QStringLiteral("%1 von %2 online").arg(online).arg(rows.size());
}

} // namespace tdw::app
