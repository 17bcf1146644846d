/*
 * Shows the model's devices as a table: a QTableView subclass handles Return and file drops, a
 * DeviceTableModel holds the rows, and two delegates paint the name and services cells. Model
 * signals call reload. A list up to the sync limit is filtered and sorted at once, and a longer
 * one through a Pending record that a zero-interval timer works through in slices. In both cases
 * finishReload puts in the rows and brings back the top row and the selection by device key. While
 * syncing_ is set, changes the view makes itself are not passed back to the model as the user's
 * choice or scroll place.
 */
#include "main_window/device_table_view.h"

#include <QDragEnterEvent>
#include <algorithm>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <variant>

#include "device/device_actions_menu.h"
#include "main_window/content_placeholder.h"
#include "main_window/device_table_model.h"
#include "main_window/name_cell.h"
#include "main_window/services_cell.h"
#include "model/app_model.h"
#include "model/disposal.h"
#include "model/overloaded.h"
#include "model/qt_text.h"

namespace tdw::app {
namespace {

// Lists up to this many devices are filtered and sorted at once; longer ones
// in slices of kSlice devices, as many as fit into kTurnMs per turn of the
// event loop, so that the window keeps answering while a large tailnet's
// snapshot comes in.
constexpr std::size_t kSyncLimit = 10000;
constexpr std::size_t kSlice = 512;
constexpr qint64 kTurnMs = 6;

// The bounds fittedColumnWidths works from, in pixels; a column with max 0 is one of the flexible
// ones that share spare room and can be dragged wider without limit.
struct ColumnWidth {
  int min;
  int ideal;
  int max; // 0: none
};
// The entries are indexed by TableColumn values and by header section numbers, so they must stay
// in the columns' order.
constexpr std::array<ColumnWidth, kTableColumnCount> kWidths = {{
    {150, 185, 0}, // Name
    {90, 100, 140}, // IP
    {60, 78, 140}, // Dienste
    {60, 80, 0}, // Besitzer / Tags
    {70, 92, 0}, // Status
}};
} // namespace

// No sidebar choice counts as All; a server is titled by the model's name for its id, a tag or
// user by its own text, and Admin by an empty title.
QString deviceTableTitle(const AppModel& model) {
  const SidebarItem item = model.sidebar().value_or(SidebarItem(sidebar::All{}));
  return std::visit(Overloaded{
                        [](const sidebar::All&) { return QStringLiteral("Alle Geräte"); },
                        [](const sidebar::Online&) { return QStringLiteral("Online"); },
                        [](const sidebar::Favorites&) { return QStringLiteral("Favoriten"); },
                        [&model](const sidebar::Server& s) { return qs(model.serverName(s.server_id)); },
                        [](const sidebar::Tag& t) { return qs(t.tag); },
                        [](const sidebar::User& u) { return qs(u.user); },
                        [](const sidebar::Admin&) { return QString(); },
                    },
                    item);
}

// Worked example with the default services width: ideal sum 535, least 430, flexible 357. At 892
// pixels the spare 357 goes to the three columns without a maximum in proportion to their ideals,
// giving 370, 100, 78, 160, 184. At 483 pixels the shortfall is 52 over a slack of 105, giving
// 168, 96, 70, 71, 82, and the rounding step then takes the name from 168 to 164.
std::array<int, kTableColumnCount> fittedColumnWidths(int available, int services_ideal) {
  std::array<ColumnWidth, kTableColumnCount> bounds = kWidths;
  // The services column is as wide as its widest badges: their width
  // depends on the desktop's font, so it may pass the usual maximum.
  ColumnWidth& services = bounds[static_cast<std::size_t>(TableColumn::Services)];
  services.ideal = std::max(services_ideal, services.min);
  services.max = std::max(services.max, services.ideal);
  std::array<int, kTableColumnCount> widths{};
  int ideal = 0;
  int least = 0;
  int flexible = 0;
  for (const ColumnWidth& w : bounds) {
    ideal += w.ideal;
    least += w.min;
    // Three entries of kWidths have no maximum, and the services maximum is never set to 0, so
    // flexible is never zero in the division below.
    if (w.max == 0) flexible += w.ideal;
  }
  for (std::size_t i = 0; i < bounds.size(); ++i) {
    const ColumnWidth& w = bounds[i];
    if (available >= ideal) {
      const int spare = available - ideal;
      widths[i] = w.ideal + (w.max == 0 ? spare * w.ideal / flexible : 0);
    } else if (available > least) {
      const int shortfall = ideal - available;
      widths[i] = w.ideal - shortfall * (w.ideal - w.min) / (ideal - least);
    } else {
      widths[i] = w.min;
    }
  }
  // Rounding leaves a few pixels over or short: the name takes them.
  if (available >= least) {
    int sum = 0;
    for (int w : widths) sum += w;
    // The name never goes below its minimum, even when the rounding left it short.
    widths[0] = std::max(kWidths[0].min, widths[0] + available - sum);
  }
  return widths;
}

// The table itself: Return as the primary action, drops on the name cells.
class DeviceTableView::Table final : public QTableView {
 public:
  // The table is a child of its owner, which keeps it in the grid layout's one cell.
  Table(DeviceTableView& owner) : QTableView(&owner), owner_(owner) {}

 protected:
  // A single selection means the first selected row is the only one; other keys and modified
  // Return keep the table's usual handling.
  void keyPressEvent(QKeyEvent* event) override {
    // The keypad's Enter counts as Return: it only adds the keypad flag.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
      const QModelIndexList selected = selectionModel()->selectedRows();
      if (!selected.isEmpty()) owner_.activateRow(selected.first().row());
      event->accept();
      return;
    }
    QTableView::keyPressEvent(event);
  }

  // Every resize of the viewport refits all columns to its new width, which throws away widths
  // dragged by hand.
  bool viewportEvent(QEvent* event) override {
    const bool handled = QTableView::viewportEvent(event);
    if (event->type() == QEvent::Resize) owner_.fitColumns();
    return handled;
  }

  // A drag with URLs is taken in even outside a name cell, so that its moves still arrive;
  // dragMoveEvent then decides at each point.
  void dragEnterEvent(QDragEnterEvent* event) override {
    if (!event->mimeData()->hasUrls()) {
      event->ignore();
      return;
    }
    event->acceptProposedAction();
    hover(event->position().toPoint());
  }

  void dragMoveEvent(QDragMoveEvent* event) override {
    if (event->mimeData()->hasUrls() && hover(event->position().toPoint())) {
      event->acceptProposedAction();
    } else {
      event->ignore();
    }
  }

  void dragLeaveEvent(QDragLeaveEvent* event) override {
    setDropTarget(std::nullopt);
    event->accept();
  }

  // The device is read before the highlight is cleared; dropOnDevice decides whether the URLs are
  // taken, and a refused drop is ignored.
  void dropEvent(QDropEvent* event) override {
    const bn::Device* device = nameCellDevice(event->position().toPoint());
    setDropTarget(std::nullopt);
    if (device && event->mimeData()->hasUrls() &&
        dropOnDevice(owner_.model_, *device, event->mimeData()->urls())) {
      event->acceptProposedAction();
    } else {
      event->ignore();
    }
  }

 private:
  const bn::Device* nameCellDevice(const QPoint& pos) const {
    const QModelIndex index = indexAt(pos);
    // Only the name column takes drops.
    if (!index.isValid() || index.column() != static_cast<int>(TableColumn::Name)) return nullptr;
    return deviceAt(index);
  }

  // Marks the name cell under the point as the drop target; false beside the names.
  bool hover(const QPoint& pos) {
    const bn::Device* device = nameCellDevice(pos);
    setDropTarget(device ? std::optional<std::string>(device->key) : std::nullopt);
    return device != nullptr;
  }

  void setDropTarget(std::optional<std::string> key) {
    // The viewport is repainted only when the target changes, not on every move over the same
    // cell.
    if (owner_.name_cell_->dropTarget() == key) return;
    owner_.name_cell_->setDropTarget(std::move(key));
    viewport()->update();
  }

  DeviceTableView& owner_;
};

// A reload under way: the devices of `snapshot` are filtered a slice at a
// time, then sorted a slice at a time.
struct DeviceTableView::Pending {
  AppModel::SnapshotHandle snapshot; // what the new rows point into
  Keep keep = Keep::Place;
  bool fit_services = false;
  // Index into the snapshot's devices; filtering is done when it reaches their count.
  std::size_t next = 0; // the next device to filter
  // Moved into the sorter once every device has been filtered.
  std::vector<const bn::Device*> shown;
  // Gathers badge widths during filtering, and only when fit_services is set.
  ServicesCellDelegate::Widest widest;
  // Empty while filtering; once present, the remaining turns sort.
  std::optional<RowSorter> sorter;

  // The sort keys of a large list (one collation key per device) and the
  // snapshot are freed off the main thread; the keys first, as they point
  // into the snapshot.
  ~Pending() {
    // disposeLater takes a shared_ptr, so the sorter is moved into one.
    if (sorter) disposeLater(std::make_shared<RowSorter>(std::move(*sorter)));
    disposeLater(std::move(snapshot));
  }
};

DeviceTableView::DeviceTableView(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model), table_(new Table(*this)), rows_(new DeviceTableModel(this)),
      name_cell_(new NameCellDelegate(model, this)), services_cell_(new ServicesCellDelegate(this)),
      slice_timer_(new QTimer(this)), sync_limit_(kSyncLimit), slice_(kSlice) {
  // With interval 0 the timer fires once per turn of the event loop, after pending events, so
  // input is still handled between slices.
  slice_timer_->setInterval(0);
  connect(slice_timer_, &QTimer::timeout, this, &DeviceTableView::reloadSlices);
  // A grid lets updateOverlay put its message into the same cell as the table, on top of it.
  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(table_, 0, 0);

  table_->setModel(rows_);
  table_->setItemDelegateForColumn(static_cast<int>(TableColumn::Name), name_cell_);
  table_->setItemDelegateForColumn(static_cast<int>(TableColumn::Services), services_cell_);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setShowGrid(false);
  table_->setAlternatingRowColors(true);
  table_->setWordWrap(false);
  table_->setTextElideMode(Qt::ElideRight);
  table_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  table_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  table_->setContextMenuPolicy(Qt::CustomContextMenu);
  table_->setAcceptDrops(true);
  table_->viewport()->setAcceptDrops(true);
  table_->setDragDropMode(QAbstractItemView::DropOnly);
  table_->setFrameShape(QFrame::NoFrame);
  table_->setMinimumWidth(300);

  // Rows have one fixed height because the scroll place is turned into a row and offset by
  // dividing by rowHeight().
  QHeaderView* rows_header = table_->verticalHeader();
  rows_header->hide();
  rows_header->setSectionResizeMode(QHeaderView::Fixed);
  rows_header->setDefaultSectionSize(NameCellDelegate::rowHeight());
  rows_header->setMinimumSectionSize(NameCellDelegate::rowHeight());

  QHeaderView* header = table_->horizontalHeader();
  header->setSectionResizeMode(QHeaderView::Interactive);
  header->setStretchLastSection(false);
  header->setHighlightSections(false);
  header->setSectionsClickable(true);
  header->setSortIndicatorShown(true);
  header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  header->setMinimumSectionSize(40);
  // Section numbers map straight onto TableColumn.
  connect(header, &QHeaderView::sectionClicked, this,
          [this](int section) { clickHeader(static_cast<TableColumn>(section)); });
  // A column resized by hand stays within its bounds.
  connect(header, &QHeaderView::sectionResized, this, [this](int section, int, int size) {
    // Dragging the IP column to 200 pixels snaps it back to 140, and dragging the name to 100
    // pixels snaps it to 150. The resize made here raises the signal again, this time with a
    // bounded size, so nothing loops.
    ColumnWidth w = kWidths[static_cast<std::size_t>(section)];
    // The services column may be as wide as its widest badges.
    if (section == static_cast<int>(TableColumn::Services)) w.max = std::max(w.max, services_width_);
    const int bounded = std::max(w.min, w.max ? std::min(size, w.max) : size);
    if (bounded != size) table_->horizontalHeader()->resizeSection(section, bounded);
  });

  connect(table_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
    if (index.isValid()) activateRow(index.row());
  });
  connect(table_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    // exec blocks until the menu closes, and the unique_ptr then deletes it.
    if (auto menu = contextMenuAt(pos)) menu->exec(table_->viewport()->mapToGlobal(pos));
  });
  connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &DeviceTableView::takeUserSelection);
  // Scrolls made by the view itself during a reload are not remembered, so they cannot replace the
  // top row that is to be restored.
  connect(table_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
    if (!syncing_) rememberTopRow();
  });

  // Only a new snapshot refits the services column, since only then can the badges change.
  connect(&model_, &AppModel::snapshotChanged, this, [this] { reload(Keep::Place, true); });
  connect(&model_, &AppModel::sidebarChanged, this, [this] { reload(Keep::Place); });
  connect(&model_, &AppModel::searchChanged, this, [this] { reload(Keep::Place); });
  connect(&model_, &AppModel::selectionChanged, this, [this] { showSelection(true); });

  reload(Keep::Place, true);
}

DeviceTableView::~DeviceTableView() = default;

void DeviceTableView::setSlicingForTest(std::size_t sync_limit, std::size_t slice, bool one_slice_per_turn) {
  sync_limit_ = sync_limit;
  // A slice of 0 would never advance, so at least one device is taken per slice.
  slice_ = std::max<std::size_t>(slice, 1);
  one_slice_per_turn_ = one_slice_per_turn;
}

QString DeviceTableView::title() const { return deviceTableTitle(model_); }

QString DeviceTableView::subtitle() const { return subtitle_; }

void DeviceTableView::clickHeader(TableColumn column) {
  // Keep::Selection scrolls to the top and then to the selected row.
  order_ = afterHeaderClick(std::move(order_), column);
  reload(Keep::Selection);
}

void DeviceTableView::reload(Keep keep, bool fit_services) {
  const SortKey& first = order_.front();
  table_->horizontalHeader()->setSortIndicator(static_cast<int>(first.column),
                                               first.ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
  const auto& snapshot = model_.snapshot();
  // A sliced reload under way is dropped, and its destructor hands the sorter and the snapshot to
  // disposeLater. syncing_ keeps the selection and scroll signals raised by the new rows away from
  // the model until finishReload.
  if (!snapshot || snapshot->devices.size() <= sync_limit_) {
    pending_.reset();
    slice_timer_->stop();
    syncing_ = true;
    rows_->setRows(sortedRows(model_.filteredDevices(), order_), model_.snapshotHandle());
    finishReload(keep);
    if (fit_services) fitServices();
    return;
  }
  // A reload under way is started over for what changed; what it was to do
  // besides (go to the top for a header click, fit the services column for
  // a new snapshot) it still does.
  auto next = std::make_unique<Pending>();
  next->snapshot = model_.snapshotHandle();
  // When reloads overlap, Keep::Selection wins: a header click followed by a new snapshot still
  // ends at the top, with the services column fitted.
  next->keep = pending_ && pending_->keep == Keep::Selection ? Keep::Selection : keep;
  next->fit_services = fit_services || (pending_ && pending_->fit_services);
  pending_ = std::move(next);
  slice_timer_->start();
  // The title follows the sidebar at once, while the subtitle stays with the rows still on show.
  emit titleChanged();
}

void DeviceTableView::reloadSlices() {
  if (!pending_) {
    slice_timer_->stop();
    return;
  }
  QElapsedTimer turn;
  turn.start();
  do {
    Pending& p = *pending_;
    if (!p.sorter) {
      const std::vector<bn::Device>& devices = (*p.snapshot)->devices;
      // With 10500 devices and slices of 512, filtering takes 21 slices, the last one of 260
      // devices.
      const std::size_t end = p.next + std::min(devices.size() - p.next, slice_);
      for (std::size_t i = p.next; i < end; ++i) {
        const bn::Device& d = devices[i];
        if (model_.isShown(d)) p.shown.push_back(&d);
        if (p.fit_services) p.widest.add(*services_cell_, d);
      }
      p.next = end;
      // The sorter takes the sort order as it stands when filtering ends.
      if (p.next == devices.size()) p.sorter.emplace(std::move(p.shown), order_);
    } else if (p.sorter->step(slice_)) {
      // Moving the Pending out makes reloading() false during finishReload; its destructor runs on
      // return and disposes of the sorter, while the snapshot has already moved into the rows.
      std::unique_ptr<Pending> done = std::move(pending_);
      slice_timer_->stop();
      syncing_ = true;
      rows_->setRows(done->sorter->take(), std::move(done->snapshot));
      finishReload(done->keep);
      if (done->fit_services) {
        // The width gathered during filtering replaces fitServices' own pass over every device.
        services_width_ = done->widest.width();
        fitColumns();
      }
      return;
    }
  } while (!one_slice_per_turn_ && turn.elapsed() < kTurnMs);
}

void DeviceTableView::finishReload(Keep keep) {
  QScrollBar* bar = table_->verticalScrollBar();
  if (keep == Keep::Place) {
    // If the former top device is no longer shown, the scroll place stays where the new rows left
    // it.
    const std::optional<int> top = top_key_ ? rows_->rowOf(*top_key_) : std::nullopt;
    // With rows 30 pixels high, a top row now at 40 with an offset of 12 scrolls to 1212.
    if (top) bar->setValue(*top * NameCellDelegate::rowHeight() + top_offset_);
  } else {
    bar->setValue(0);
  }
  syncing_ = false;
  // Only Keep::Selection scrolls the selected row into view; Keep::Place leaves the restored place
  // alone.
  showSelection(keep == Keep::Selection);
  rememberTopRow();
  subtitle_ = onlineSubtitle(rows_->rows());
  updateOverlay();
  emit titleChanged();
}

void DeviceTableView::showSelection(bool scroll) {
  syncing_ = true;
  // A selected device that is not among the rows clears the table's selection, while the model
  // keeps its own selection.
  const std::optional<int> row = model_.selection() ? rows_->rowOf(*model_.selection()) : std::nullopt;
  QItemSelectionModel* selection = table_->selectionModel();
  if (row) {
    const QModelIndex index = rows_->index(*row, 0);
    selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (scroll) table_->scrollTo(index, QAbstractItemView::EnsureVisible);
  } else {
    selection->clearSelection();
  }
  syncing_ = false;
  rememberTopRow();
}

void DeviceTableView::takeUserSelection() {
  // Selections set by showSelection or by new rows are not passed back to the model.
  if (syncing_) return;
  const QModelIndexList selected = table_->selectionModel()->selectedRows();
  const bn::Device* device = selected.isEmpty() ? nullptr : rows_->device(selected.first().row());
  model_.setSelection(device ? std::optional<std::string>(device->key) : std::nullopt);
}

void DeviceTableView::rememberTopRow() {
  const int value = table_->verticalScrollBar()->value();
  const int height = NameCellDelegate::rowHeight();
  // A scroll value of 1212 with 30-pixel rows gives row 40 and offset 12; with no device at that
  // row, no top row is kept.
  const bn::Device* top = rows_->device(value / height);
  top_key_ = top ? std::optional<std::string>(top->key) : std::nullopt;
  top_offset_ = value % height;
}

void DeviceTableView::updateOverlay() {
  QWidget* next = nullptr;
  if (!model_.snapshot() && !model_.startupError()) {
    // The busy message shows until the first snapshot unless starting failed, and an existing one
    // is left in place.
    if (!qobject_cast<BusyPlaceholder*>(overlay_)) next = new BusyPlaceholder(QStringLiteral("Lade Geräte …"), this);
  } else if (rows_->rows().empty()) {
    const QString search = qs(model_.search());
    const QString title = search.isEmpty() ? QStringLiteral("Keine Ergebnisse")
                                           : QStringLiteral("Keine Ergebnisse für „%1“").arg(search);
    // A no-results message already shown only gets the new search text in its title.
    if (auto* shown = qobject_cast<ContentPlaceholder*>(overlay_)) {
      shown->setTitle(title);
      return;
    }
    next = new ContentPlaceholder("magnifyingglass", title,
                                  QStringLiteral("Prüfe die Schreibweise oder versuche es mit einer neuen Suche."),
                                  this);
  } else if (overlay_) {
    // overlay_ is a QPointer, so it becomes null once the widget is deleted.
    delete overlay_;
    return;
  }
  if (!next) return;
  delete overlay_;
  overlay_ = next;
  // Clicks and drops pass through the message to the table beneath it.
  next->setAttribute(Qt::WA_TransparentForMouseEvents);
  static_cast<QGridLayout*>(layout())->addWidget(next, 0, 0);
  next->show();
}

// The services column is as wide as the widest badges of all devices, so
// that it keeps its width while the search narrows the list.
void DeviceTableView::fitServices() {
  std::vector<const bn::Device*> all;
  if (const auto& snapshot = model_.snapshot()) {
    all.reserve(snapshot->devices.size());
    for (const bn::Device& d : snapshot->devices) all.push_back(&d);
  }
  services_width_ = services_cell_->widestBadges(all);
  fitColumns();
}

void DeviceTableView::fitColumns() {
  const auto widths = fittedColumnWidths(table_->viewport()->width(), services_width_);
  QHeaderView* header = table_->horizontalHeader();
  for (int i = 0; i < kTableColumnCount; ++i) header->resizeSection(i, widths[static_cast<std::size_t>(i)]);
}

std::unique_ptr<QMenu> DeviceTableView::contextMenuAt(const QPoint& viewport_pos) {
  const QModelIndex index = table_->indexAt(viewport_pos);
  const bn::Device* row = index.isValid() ? rows_->device(index.row()) : nullptr;
  // The device is looked up again by key, as a row may point into the snapshot before while a
  // large reload is under way; a device the model no longer has gets no menu.
  const bn::Device* device = row ? model_.device(row->key) : nullptr;
  if (!device) return nullptr;
  auto menu = std::make_unique<QMenu>(this);
  DeviceActionsMenu::fill(*menu, model_, *device);
  return menu;
}

void DeviceTableView::activateRow(int row) {
  const bn::Device* shown = rows_->device(row);
  if (!shown) return;
  // As with the menu, the row's device is looked up again in the current model before connecting.
  if (const bn::Device* device = model_.device(shown->key)) model_.connect(*device);
}

} // namespace tdw::app
