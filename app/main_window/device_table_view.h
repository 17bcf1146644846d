#pragma once

// The device list of the main window: the devices of the sidebar choice
// that match the search, in five columns, sorted by the clicked column
// header (stable), with the row selection bound to the model's selection.
// Double-click or Return connects with the device's default action; a
// right click opens the device's actions menu; files dropped on a name are
// sent to the device. A busy message covers the table until the first
// snapshot, a no-results message while no row is left. Every model update
// keeps the selected row and the row at the top of the view by device key.
// The rows of a large tailnet are filtered and sorted over several turns of
// the event loop, a slice at a time, so that the window stays responsive;
// until they are ready the rows before stay on show.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "main_window/device_rows.h"

class QMenu;
class QTableView;
class QTimer;

namespace tdw::app {

class AppModel;
class DeviceTableModel;
class NameCellDelegate;
class ServicesCellDelegate;

// The title of the device list for the model's sidebar choice.
QString deviceTableTitle(const AppModel& model);

// Column widths for the room available: each column at its ideal width,
// shrunk towards its minimum when room is short, the spare room shared by
// the columns without a maximum. The services column's ideal width is the
// room its widest badges need (never less than its minimum), and its
// maximum grows to that when the badges need more.
std::array<int, kTableColumnCount> fittedColumnWidths(int available, int services_ideal = 78);

class DeviceTableView final : public QWidget {
  Q_OBJECT
 public:
  explicit DeviceTableView(AppModel& model, QWidget* parent = nullptr);
  ~DeviceTableView() override;

  QString title() const;
  // "{online} von {total} online" over the rows shown.
  QString subtitle() const;

  const SortOrder& sortOrder() const { return order_; }
  // What a click on the column's header does.
  void clickHeader(TableColumn column);

  QTableView* table() const { return table_; }
  DeviceTableModel& rows() const { return *rows_; }
  NameCellDelegate& nameCell() const { return *name_cell_; }
  // The message shown over the table, none while rows are shown.
  QWidget* overlay() const { return overlay_; }

  // The actions menu for a right click at a point of the table's viewport;
  // none beside the rows or for a device that is gone.
  std::unique_ptr<QMenu> contextMenuAt(const QPoint& viewport_pos);
  // Connects the device of the row with its default action.
  void activateRow(int row);

  // Whether new rows are still being filtered and sorted.
  bool reloading() const { return pending_ != nullptr; }

  // Lists of more than `sync_limit` devices are filtered and sorted over
  // several turns, `slice` devices at a time; with `one_slice_per_turn` a
  // turn does one slice instead of slices for a few milliseconds.
  void setSlicingForTest(std::size_t sync_limit, std::size_t slice, bool one_slice_per_turn);

 signals:
  // The title or the subtitle may have changed.
  void titleChanged();

 private:
  class Table;
  enum class Keep { Place, Selection };
  struct Pending;

  // New rows for the model's snapshot, sidebar choice and search; with
  // `fit_services` the services column is fitted to all devices too.
  void reload(Keep keep, bool fit_services = false);
  void reloadSlices();
  // Shows the rows and restores the selection and the place.
  void finishReload(Keep keep);
  void showSelection(bool scroll);
  void takeUserSelection();
  void rememberTopRow();
  void updateOverlay();
  void fitServices();
  void fitColumns();

  AppModel& model_;
  SortOrder order_ = initialSortOrder();
  QTableView* table_;
  DeviceTableModel* rows_;
  NameCellDelegate* name_cell_;
  ServicesCellDelegate* services_cell_;
  int services_width_ = 78;
  QPointer<QWidget> overlay_;
  QString subtitle_;
  bool syncing_ = false;
  // The device at the top of the view and how far it is scrolled out.
  std::optional<std::string> top_key_;
  int top_offset_ = 0;
  // A reload under way over several turns, driven by the slice timer.
  std::unique_ptr<Pending> pending_;
  QTimer* slice_timer_;
  std::size_t sync_limit_;
  std::size_t slice_;
  bool one_slice_per_turn_ = false;
};

} // namespace tdw::app
