// The device list: rows and their order, header sorts, selection and place
// kept across updates, the primary action, the context menu, overlays,
// titles and drops of files on a device's name.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include "kit/service_badges.h"
#include "main_window/content_placeholder.h"
#include "main_window/device_table_model.h"
#include "main_window/device_table_view.h"
#include "main_window/name_cell.h"
#include "model/colors.h"
#include "support/model_fixture.h"

namespace tdw::app {
namespace {

using testing::drainEvents;
using testing::makeDevice;
using testing::makeServerState;
using testing::makeSnapshot;

// Unix time the given number of seconds before now, so a larger argument means an older last_seen;
// secondsAgo(20) ranks behind secondsAgo(10) in the status sort.
std::int64_t secondsAgo(std::int64_t seconds) { return QDateTime::currentSecsSinceEpoch() - seconds; }

// Builds an offline device (the third argument to makeDevice is false) with the given last-seen
// time; nullopt makes a device that was never seen.
bn::Device offline(const std::string& key, const std::string& name, std::optional<std::int64_t> seen) {
  bn::Device d = makeDevice(key, name, false);
  d.last_seen = seen;
  return d;
}

// Returns the device with its IPv4 address replaced; passing nullopt leaves it without an address,
// which the IP column shows as a dash.
bn::Device withIp(bn::Device d, std::optional<std::string> ip) {
  d.ipv4 = std::move(ip);
  return d;
}

// Fixture that builds the view only on first use, so a test can set the snapshot, the settings or
// the slicing before the view first reads the model.
class DeviceTable : public testing::ModelTest {
 protected:
  // Created over the fixture's model and shown at 900×400, so visualRect, grabs and scroll bars
  // work on real geometry.
  DeviceTableView& view() {
    if (!view_) {
      view_ = std::make_unique<DeviceTableView>(model());
      view_->resize(900, 400);
      view_->show();
    }
    return *view_;
  }

  // Device names in the order the view's rows hold them, read from the row pointers rather than
  // from the cells' text.
  std::vector<std::string> names() {
    std::vector<std::string> list;
    for (const bn::Device* d : view().rows().rows()) list.push_back(d->name);
    return list;
  }

  // Display text of a cell; the column enum is cast to the model's column index.
  QString cellText(int row, TableColumn column) {
    return view().rows().index(row, static_cast<int>(column)).data(Qt::DisplayRole).toString();
  }

  // Centre of a cell in viewport coordinates, where mouse and drag events are sent.
  QPoint cellCentre(int row, TableColumn column) {
    return view().table()->visualRect(view().rows().index(row, static_cast<int>(column))).center();
  }

  // Selects the whole row through the selection model, as a click would, replacing any earlier
  // selection.
  void selectRow(int row) {
    view().table()->selectionModel()->select(view().rows().index(row, 0),
                                              QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }

  // Index of the first selected row, or nullopt when no row is selected.
  std::optional<int> selectedRow() {
    const QModelIndexList rows = view().table()->selectionModel()->selectedRows();
    return rows.isEmpty() ? std::nullopt : std::optional<int>(rows.first().row());
  }

  // Destroys the view in the destructor body, before the base fixture's own teardown runs.
  ~DeviceTable() override { view_.reset(); }

 private:
  std::unique_ptr<DeviceTableView> view_;
};

// Online devices come first, ordered by name (a, b). Offline devices follow, newest first: seen10,
// seen 10 s ago, comes before seen20. The device never seen comes last. The sort indicator sits on
// Status.
TEST_F(DeviceTable, FirstOrderIsOnlineByNameThenMostRecentlySeenThenNeverSeen) {
  model().setSnapshot(makeSnapshot({offline("hs/1", "seen20", secondsAgo(20)), offline("hs/2", "never", std::nullopt),
                                    makeDevice("hs/3", "b"), offline("hs/4", "seen10", secondsAgo(10)),
                                    makeDevice("hs/5", "a")}));
  EXPECT_EQ(names(), (std::vector<std::string>{"a", "b", "seen10", "seen20", "never"}));
  EXPECT_EQ(view().sortOrder(), initialSortOrder());
  EXPECT_EQ(view().table()->horizontalHeader()->sortIndicatorSection(), static_cast<int>(TableColumn::Status));
}

TEST_F(DeviceTable, HeaderSortsAreStableAndCompareNumbersByValue) {
  model().setSnapshot(makeSnapshot({withIp(makeDevice("hs/1", "x1"), "100.64.0.10"),
                                    withIp(makeDevice("hs/2", "x2"), "100.64.0.9"),
                                    withIp(makeDevice("hs/3", "x3"), "100.64.0.10"),
                                    withIp(makeDevice("hs/4", "Host 10"), "100.64.1.1"),
                                    withIp(makeDevice("hs/5", "host 9"), "100.64.1.2")}));
  view().clickHeader(TableColumn::IP);
  EXPECT_EQ(names(), (std::vector<std::string>{"x2", "x1", "x3", "Host 10", "host 9"}));
  view().clickHeader(TableColumn::IP);
  // Reversed, equal addresses still in their first order (x1 before x3),
  // then the name as the tie-breaker behind.
  EXPECT_EQ(names(), (std::vector<std::string>{"host 9", "Host 10", "x1", "x3", "x2"}));
  // Names compare with numbers by value and without case, so "host 9" comes before "Host 10"; x1,
  // x2 and x3 now follow by name.
  view().clickHeader(TableColumn::Name);
  EXPECT_EQ(names(), (std::vector<std::string>{"host 9", "Host 10", "x1", "x2", "x3"}));

  // The Services column does not sort: clicking it changes neither the order nor the sort
  // indicator.
  const SortOrder before = view().sortOrder();
  view().clickHeader(TableColumn::Services);
  EXPECT_EQ(view().sortOrder(), before);
  EXPECT_EQ(view().table()->horizontalHeader()->sortIndicatorSection(), static_cast<int>(TableColumn::Name));
}

// A click moves the clicked column to the front. If the column is already there, its direction
// flips. If it sits further back, it keeps its direction. If it is new, it enters ascending.
// Services leaves the order as it is. For example, initial {Status desc, Name asc} plus IP gives
// {IP asc, Status desc, Name asc}.
TEST(SortOrderRule, AHeaderClickLeadsWithItsColumnAndASecondClickReversesIt) {
  struct Case {
    SortOrder before;
    TableColumn clicked;
    SortOrder after;
  };
  const Case cases[] = {
      {initialSortOrder(), TableColumn::Status, {{TableColumn::Status, true}, {TableColumn::Name, true}}},
      {initialSortOrder(), TableColumn::Name, {{TableColumn::Name, true}, {TableColumn::Status, false}}},
      {initialSortOrder(), TableColumn::IP,
       {{TableColumn::IP, true}, {TableColumn::Status, false}, {TableColumn::Name, true}}},
      {{{TableColumn::Name, true}, {TableColumn::Status, false}}, TableColumn::Status, initialSortOrder()},
      {initialSortOrder(), TableColumn::Services, initialSortOrder()},
  };
  // Each case is checked on its own, with no state carried from one to the next.
  for (const Case& c : cases) EXPECT_EQ(afterHeaderClick(c.before, c.clicked), c.after);
}

// Status ascending puts offline before online, older last_seen first (1000 before 2000). The two
// online devices are equal under the only key and keep their input order, although their names
// would sort them the other way. Descending reverses the groups, but "up" still precedes
// "another".
TEST(SortedRows, DevicesEqualUnderEveryKeyKeepTheirOrder) {
  const bn::Device old_one = offline("hs/1", "old", 1000);
  const bn::Device up = makeDevice("hs/2", "up");
  const bn::Device recent = offline("hs/3", "recent", 2000);
  const bn::Device up_too = makeDevice("hs/4", "another");
  const std::vector<const bn::Device*> rows{&old_one, &up, &recent, &up_too};
  EXPECT_EQ(sortedRows(rows, {{TableColumn::Status, true}}),
            (std::vector<const bn::Device*>{&old_one, &recent, &up, &up_too}));
  EXPECT_EQ(sortedRows(rows, {{TableColumn::Status, false}}),
            (std::vector<const bn::Device*>{&up, &up_too, &recent, &old_one}));
}

// The sort in slices, however small the slices, gives the rows the sort at
// once gives: over devices with equal names, addresses and owners (their
// first order decides) and more of them than one run holds.
TEST(SortedRows, ASortInSlicesGivesTheRowsOfTheSortAtOnce) {
  // 700 devices with only 50 distinct names, 7×40 addresses, a tag on every fifth device, and a
  // third of them offline with nine possible last-seen times. Many rows therefore tie on every
  // key, and only the input order separates them.
  std::vector<bn::Device> devices;
  for (int i = 0; i < 700; ++i) {
    bn::Device d = makeDevice("hs/" + std::to_string(i + 1), "host " + std::to_string((i * 37) % 50), i % 3 != 0);
    d.ipv4 = "100.64." + std::to_string(i % 7) + "." + std::to_string((i * 11) % 40);
    if (i % 5 == 0) d.tags = {"tag:db"};
    if (!d.online) d.last_seen = 1'800'000'000 - (i % 9) * 60;
    devices.push_back(std::move(d));
  }
  std::vector<const bn::Device*> rows;
  for (const bn::Device& d : devices) rows.push_back(&d);
  // Four orders: the initial one, IP leading, Owner clicked twice (so descending), and name
  // descending alone.
  const SortOrder orders[] = {
      initialSortOrder(),
      afterHeaderClick(initialSortOrder(), TableColumn::IP),
      afterHeaderClick(afterHeaderClick(initialSortOrder(), TableColumn::Owner), TableColumn::Owner),
      {{TableColumn::Name, false}},
  };
  for (const SortOrder& order : orders) {
    const std::vector<const bn::Device*> at_once = sortedRows(rows, order);
    // step(budget) returns true once sorting is done, and steps counts the calls before that. A
    // budget of 1 needs more than 700 steps. The larger budgets still need more than two, so the
    // work really spans several steps.
    for (std::size_t budget : {std::size_t{1}, std::size_t{7}, std::size_t{300}}) {
      // A fresh sorter for each budget, since take() hands over the finished rows.
      RowSorter sorter(rows, order);
      int steps = 0;
      while (!sorter.step(budget)) ++steps;
      EXPECT_EQ(sorter.take(), at_once) << "budget " << budget;
      EXPECT_GT(steps, budget == 1 ? 700 : 2) << "budget " << budget;
    }
  }
}

TEST_F(DeviceTable, CellsShowAddressOwnerAndStatus) {
  // Two tags on an online device: the Owner cell shows them without the "tag:" prefix, joined by
  // ", ".
  bn::Device tagged = withIp(makeDevice("hs/1", "a"), "100.64.0.1");
  tagged.tags = {"tag:web", "tag:db"};
  // The self device is offline and seen an hour ago, but its status reads "Dieser Computer" rather
  // than an offline text.
  bn::Device self = offline("hs/2", "b", secondsAgo(3600));
  self.is_self = true;
  model().setSnapshot(makeSnapshot({tagged, withIp(self, std::nullopt)}));
  EXPECT_EQ(cellText(0, TableColumn::IP), "100.64.0.1");
  EXPECT_EQ(cellText(1, TableColumn::IP), "–");
  EXPECT_EQ(cellText(0, TableColumn::Owner), "web, db");
  EXPECT_EQ(cellText(1, TableColumn::Owner), "alice");
  EXPECT_EQ(cellText(0, TableColumn::Status), "Online");
  EXPECT_EQ(cellText(1, TableColumn::Status), "Dieser Computer");
  EXPECT_EQ(DeviceTableModel::columnTitle(TableColumn::Owner), "Besitzer / Tags");
}

// The row selection writes the device's key into the model, and the view selects whichever row
// holds that key after an update.
TEST_F(DeviceTable, SelectionIsBoundToTheModelAndKeptByKeyAcrossUpdates) {
  model().setSnapshot(makeSnapshot({makeDevice("hs/1", "a"), makeDevice("hs/2", "b"), makeDevice("hs/3", "c")}));
  selectRow(1);
  EXPECT_EQ(model().selection(), "hs/2");

  // An update that moves the device keeps it selected at its new row.
  model().setSnapshot(makeSnapshot({makeDevice("hs/0", "0"), makeDevice("hs/2", "b"), makeDevice("hs/3", "c")}));
  EXPECT_EQ(selectedRow(), 1);
  // Two names now sort before "b", so the same device is found at row 2.
  model().setSnapshot(makeSnapshot({makeDevice("hs/0", "0"), makeDevice("hs/00", "00"), makeDevice("hs/2", "b")}));
  EXPECT_EQ(selectedRow(), 2);
  EXPECT_EQ(model().selection(), "hs/2");

  // Hidden by the search: no row selected, the model keeps the device.
  model().setSearch("zzz");
  EXPECT_EQ(selectedRow(), std::nullopt);
  EXPECT_EQ(model().selection(), "hs/2");
  model().setSearch("");
  EXPECT_EQ(selectedRow(), 2);

  // Chosen elsewhere: the row follows.
  model().setSelection("hs/0");
  EXPECT_EQ(selectedRow(), 0);
}

// 100 devices d100 to d199, scrolled so that row 40 is on top with a 3 px offset. d001 and d002
// sort before all of them, so the same device moves to row 42. The scroll value grows by exactly
// two row heights and keeps the 3 px.
TEST_F(DeviceTable, AnUpdateKeepsTheTopRowInPlace) {
  std::vector<bn::Device> devices;
  for (int i = 0; i < 100; ++i) devices.push_back(makeDevice("hs/" + std::to_string(i + 100), "d" + std::to_string(i + 100)));
  model().setSnapshot(makeSnapshot(devices));
  const int row_height = NameCellDelegate::rowHeight();
  view().table()->verticalScrollBar()->setValue(40 * row_height + 3);
  const std::string top = view().rows().rows()[40]->key;

  devices.insert(devices.begin(), makeDevice("hs/1", "d001"));
  devices.insert(devices.begin(), makeDevice("hs/2", "d002"));
  model().setSnapshot(makeSnapshot(devices));
  EXPECT_EQ(view().table()->verticalScrollBar()->value(), 42 * row_height + 3);
  EXPECT_EQ(view().rows().rows()[42]->key, top);
}

// A large tailnet's rows are filtered and sorted a slice at a time (forced
// here for a few devices): the rows before stay on show, pointing into the
// snapshot before, until the new ones are ready; then the rows are those of
// the sort at once, with the selection and the top row kept by key; a
// header click while rows are being sorted is followed.
TEST_F(DeviceTable, ALargeListIsSortedInSlicesKeepingSelectionAndPlace) {
  // Forces sliced reloading even for this handful of devices.
  view().setSlicingForTest(4, 3, true);
  // Pumps events until the view stops reloading, giving up after 1000 turns and failing the test
  // if it is still reloading.
  const auto finish = [this] {
    for (int turn = 0; turn < 1000 && view().reloading(); ++turn) QCoreApplication::processEvents();
    ASSERT_FALSE(view().reloading());
  };
  std::vector<bn::Device> devices;
  for (int i = 0; i < 60; ++i) {
    devices.push_back(withIp(makeDevice("hs/" + std::to_string(i + 100), "d" + std::to_string(i + 100), i % 4 != 0),
                             "100.64.0." + std::to_string(99 - i)));
  }
  model().setSnapshot(makeSnapshot(devices));
  // On the first load there are no rows before, so none are shown until the slices finish.
  EXPECT_TRUE(view().reloading());
  EXPECT_TRUE(view().rows().rows().empty());
  finish();
  EXPECT_EQ(view().rows().rows(), sortedRows(model().filteredDevices(), view().sortOrder()));
  EXPECT_EQ(view().subtitle(), "45 von 60 online");

  selectRow(25);
  const std::string selected = *model().selection();
  const int row_height = NameCellDelegate::rowHeight();
  view().table()->verticalScrollBar()->setValue(20 * row_height + 2);
  const std::string top = view().rows().rows()[20]->key;

  // The two new devices sort first, so the top row moves from 20 to 22. After the insert, index 10
  // holds d108; renaming it to "renamed" changes its place, and the result proves the rows come
  // from the new snapshot.
  devices.insert(devices.begin(), makeDevice("hs/1", "d001"));
  devices.insert(devices.begin(), makeDevice("hs/2", "d002"));
  devices[10].name = "renamed";
  // Read before the new snapshot. While reloading, the old rows still point into the old snapshot,
  // and their names must stay readable.
  const std::vector<std::string> shown = names();
  model().setSnapshot(makeSnapshot(devices));
  EXPECT_TRUE(view().reloading());
  EXPECT_EQ(names(), shown) << "the rows before, still readable";
  finish();
  EXPECT_EQ(view().rows().rows(), sortedRows(model().filteredDevices(), view().sortOrder()));
  EXPECT_EQ(view().rows().rows()[static_cast<std::size_t>(*selectedRow())]->key, selected);
  EXPECT_EQ(view().rows().rows()[22]->key, top);
  EXPECT_EQ(view().table()->verticalScrollBar()->value(), 22 * row_height + 2);

  model().setSelection(std::nullopt);
  // Drops the two added devices, then clicks IP while that reload is still running. The final rows
  // follow the new order, leading with the lowest address 100.64.0.40.
  model().setSnapshot(makeSnapshot(std::vector<bn::Device>(devices.begin() + 2, devices.end())));
  view().clickHeader(TableColumn::IP);
  finish();
  EXPECT_EQ(view().rows().rows(), sortedRows(model().filteredDevices(), view().sortOrder()));
  EXPECT_EQ(view().rows().rows().front()->ipv4, "100.64.0.40");
  EXPECT_EQ(view().table()->verticalScrollBar()->value(), 0) << "a header click goes to the top";
}

TEST_F(DeviceTable, ReturnAndDoubleClickConnectWithTheDefaultActionEvenOffline) {
  // The settings' default is RDP, but the first device's own default of VNC takes precedence for
  // it.
  core().settings_value.default_action = bn::ConnectKind::Rdp;
  bn::Device own = makeDevice("hs/1", "a", false);
  own.meta.default_action = bn::ConnectKind::Vnc;
  model().setSnapshot(makeSnapshot({own, offline("hs/2", "b", std::nullopt)}));

  selectRow(0);
  // The selected device is offline and still connects with its own default.
  QTest::keyClick(view().table(), Qt::Key_Return);
  // A real double click: press and release, then the second press.
  const QPoint owner = cellCentre(1, TableColumn::Owner);
  QTest::mouseClick(view().table()->viewport(), Qt::LeftButton, Qt::NoModifier, owner);
  QTest::mouseDClick(view().table()->viewport(), Qt::LeftButton, Qt::NoModifier, owner);
  ASSERT_EQ(core().connects.size(), 2u);
  EXPECT_EQ(core().connects.take().args, (std::vector<std::string>{"hs/1", "vnc", "no-options"}));
  EXPECT_EQ(core().connects.take().args, (std::vector<std::string>{"hs/2", "rdp", "no-options"}));
}

// Return and Enter connect, with or without the keypad flag. Control or Shift prevents the
// connect.
TEST_F(DeviceTable, OnlyAnUnmodifiedReturnOrTheKeypadsEnterConnects) {
  model().setSnapshot(makeSnapshot({makeDevice("hs/1", "a")}));
  const struct {
    const char* what;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    bool connects;
  } cases[] = {
      {"Return", Qt::Key_Return, Qt::NoModifier, true},
      {"the keypad's Enter", Qt::Key_Enter, Qt::KeypadModifier, true},
      {"Enter without the keypad flag", Qt::Key_Enter, Qt::NoModifier, true},
      {"Strg+Return", Qt::Key_Return, Qt::ControlModifier, false},
      {"Umschalt+keypad Enter", Qt::Key_Enter, Qt::ShiftModifier | Qt::KeypadModifier, false},
  };
  selectRow(0);
  for (const auto& c : cases) {
    QTest::keyClick(view().table(), c.key, c.mods);
    EXPECT_EQ(core().connects.size(), c.connects ? 1u : 0u) << c.what;
    // Taking each connect empties the queue, so the count for the next case starts at zero.
    if (!core().connects.empty()) {
      EXPECT_EQ(core().connects.take().args.front(), "hs/1") << c.what;
    }
  }
}

TEST_F(DeviceTable, TheContextMenuIsTheDevicesActionsAndNothingBesideTheRows) {
  model().setSnapshot(makeSnapshot({makeDevice("hs/1", "a")}));
  // (10, 300) lies below the only row of the 400 px tall view, so there is no menu there.
  EXPECT_EQ(view().contextMenuAt(QPoint(10, 300)), nullptr);
  const auto menu = view().contextMenuAt(cellCentre(0, TableColumn::IP));
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->actions().first()->text(), "SSH verbinden");
}

TEST_F(DeviceTable, OverlaysForTheFirstLoadAndForNoRows) {
  // Before any snapshot, the overlay is the busy placeholder and the subtitle counts zero.
  EXPECT_EQ(qobject_cast<BusyPlaceholder*>(view().overlay())->text(), "Lade Geräte …");
  EXPECT_EQ(view().subtitle(), "0 von 0 online");

  model().setSnapshot(makeSnapshot({makeDevice("hs/1", "a"), makeDevice("hs/2", "b", false)}));
  EXPECT_EQ(view().overlay(), nullptr);
  EXPECT_EQ(view().subtitle(), "1 von 2 online");

  // The subtitle counts only the rows shown, so a search that matches nothing gives "0 von 0". The
  // overlay's title quotes the search text.
  model().setSearch("zzz");
  ASSERT_NE(qobject_cast<ContentPlaceholder*>(view().overlay()), nullptr);
  EXPECT_EQ(qobject_cast<ContentPlaceholder*>(view().overlay())->title(), "Keine Ergebnisse für „zzz“");
  EXPECT_EQ(view().subtitle(), "0 von 0 online");

  model().setSearch("");
  // Favorites with no favourite devices shows the plain no-results title without a quote.
  model().setSidebar(SidebarItem(sidebar::Favorites{}));
  EXPECT_EQ(qobject_cast<ContentPlaceholder*>(view().overlay())->title(), "Keine Ergebnisse");
}

TEST_F(DeviceTable, TheNameCellDrawsTheStatusDot) {
  model().setSnapshot(makeSnapshot({makeDevice("hs/1", "a")}));
  const QRect cell = view().table()->visualRect(view().rows().index(0, 0));
  const QImage image = view().table()->viewport()->grab().toImage();
  // The grabbed image is in device pixels, so the dot's logical centre is scaled by the device
  // pixel ratio before sampling.
  const QColor centre = image.pixelColor(nameCellGeometry(cell).dot.center() * image.devicePixelRatio());
  EXPECT_EQ(centre, colors::online(view().palette()));
}

// An unknown server shows its id. A tag shows as literal text, angle brackets included. A known
// server shows its display name, Büro.
TEST_F(DeviceTable, TitleFollowsTheSidebarChoice) {
  bn::Snapshot snapshot = makeSnapshot({makeDevice("hs/1", "a")});
  snapshot.servers = {makeServerState("hs", "Büro")};
  model().setSnapshot(snapshot);
  struct Case {
    std::optional<SidebarItem> item;
    const char* title;
  };
  const Case cases[] = {
      {std::nullopt, "Alle Geräte"},
      {sidebar::All{}, "Alle Geräte"},
      {sidebar::Online{}, "Online"},
      {sidebar::Favorites{}, "Favoriten"},
      {sidebar::Server{"hs"}, "Büro"},
      {sidebar::Server{"gone"}, "gone"},
      {sidebar::Tag{"hs", "tag:<b>web</b>"}, "tag:<b>web</b>"},
      {sidebar::User{"hs", "alice"}, "alice"},
  };
  for (const Case& c : cases) {
    model().setSidebar(c.item);
    EXPECT_EQ(view().title(), QString::fromUtf8(c.title));
  }
}

// ---- drops on a device's name

class Drops : public DeviceTable {
 protected:
  // Two online devices, this computer, and an offline device that was never seen.
  void SetUp() override {
    bn::Device self = makeDevice("hs/3", "self");
    self.is_self = true;
    model().setSnapshot(makeSnapshot({makeDevice("hs/1", "a"), makeDevice("hs/2", "b"), self,
                                      offline("hs/4", "off", std::nullopt)}));
  }

  // Drags the URLs over a cell and drops them; true when the drop was accepted.
  bool drop(int row, TableColumn column, const QList<QUrl>& urls) {
    // Sends enter, move and drop at the cell's centre to the viewport, in the order a real drag
    // would deliver them.
    QMimeData data;
    data.setUrls(urls);
    const QPoint at = cellCentre(row, column);
    QWidget* target = view().table()->viewport();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &move);
    // Recorded between move and drop, because after the drop the marker is clear again.
    hovered = view().nameCell().dropTarget();
    QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &dropped);
    return dropped.isAccepted();
  }

  std::optional<std::string> hovered;
};

TEST_F(Drops, HoveringANameMarksItForEveryDeviceAndLeavingClearsIt) {
  // Looks up each device's current row by key, so the test does not depend on the sort order.
  const auto row = [this](const std::string& key) { return *view().rows().rowOf(key); };
  // The marker appears on entering the name of an online device, this computer and the offline
  // device alike, and leaving clears it.
  for (const char* key : {"hs/1", "hs/3", "hs/4"}) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/tmp/x")});
    QDragEnterEvent enter(cellCentre(row(key), TableColumn::Name), Qt::CopyAction, &data, Qt::LeftButton,
                          Qt::NoModifier);
    QCoreApplication::sendEvent(view().table()->viewport(), &enter);
    EXPECT_EQ(view().nameCell().dropTarget(), key);
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(view().table()->viewport(), &leave);
    EXPECT_EQ(view().nameCell().dropTarget(), std::nullopt);
  }
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile("/tmp/x")});
  // Entering over the IP cell instead of the name marks no device.
  QDragEnterEvent beside(cellCentre(0, TableColumn::IP), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(view().table()->viewport(), &beside);
  EXPECT_EQ(view().nameCell().dropTarget(), std::nullopt);
}

TEST_F(Drops, FilesGoToAnOnlineDeviceOneSendEach) {
  const int row = *view().rows().rowOf("hs/2");
  // The web link is skipped, and each of the two local paths becomes one send, in the given order.
  EXPECT_TRUE(drop(row, TableColumn::Name,
                   {QUrl::fromLocalFile("/tmp/one.txt"), QUrl("https://example.com/x"),
                    QUrl::fromLocalFile("/tmp/Ordner")}));
  EXPECT_EQ(hovered, "hs/2");
  EXPECT_EQ(view().nameCell().dropTarget(), std::nullopt);
  ASSERT_EQ(core().file_sends.size(), 2u);
  EXPECT_EQ(core().file_sends.take().args, (std::vector<std::string>{"hs/2", "/tmp/one.txt"}));
  EXPECT_EQ(core().file_sends.take().args, (std::vector<std::string>{"hs/2", "/tmp/Ordner"}));
  EXPECT_EQ(model().toast()->message, "Sende Ordner an b …");
}

TEST_F(Drops, OfflineDevicesAndThisComputerRefuseWebLinksAreTakenAndIgnored) {
  // The offline device refuses the drop, although hovering still marked it.
  EXPECT_FALSE(drop(*view().rows().rowOf("hs/4"), TableColumn::Name, {QUrl::fromLocalFile("/tmp/a")}));
  EXPECT_EQ(hovered, "hs/4");
  EXPECT_FALSE(drop(*view().rows().rowOf("hs/3"), TableColumn::Name, {QUrl::fromLocalFile("/tmp/a")}));
  // A web link alone is accepted on an online device's name, yet nothing is sent.
  EXPECT_TRUE(drop(*view().rows().rowOf("hs/1"), TableColumn::Name, {QUrl("http://example.com/")}));
  // The same device's IP cell refuses the drop, so no send happens and no toast appears.
  EXPECT_FALSE(drop(*view().rows().rowOf("hs/1"), TableColumn::IP, {QUrl::fromLocalFile("/tmp/a")}));
  EXPECT_TRUE(core().file_sends.empty());
  EXPECT_FALSE(model().toast().has_value());
}

TEST_F(DeviceTable, TheServicesColumnShowsTheWidestBadgesWhole) {
  const auto port = [](std::uint16_t number, const char* service) {
    return bn::PortStatus{number, service, true, std::nullopt};
  };
  bn::Device all = makeDevice("hs/1", "alles");
  all.open_ports = {port(22, "SSH"), port(5900, "VNC"), port(3389, "RDP"), port(443, "HTTPS")};
  bn::Device two = makeDevice("hs/2", "zwei");
  two.open_ports = {port(22, "SSH"), port(80, "HTTP")};
  model().setSnapshot(makeSnapshot({all, two}));
  const int row = *view().rows().rowOf("hs/1");
  // With the row selected, the test also covers how badges draw on the selection.
  selectRow(row); // the selected row draws its badges on a capsule of their own

  // Width of the widest badges, those of the device with four services, which the column must fit
  // with 4 px on either side.
  const int badges = ServiceBadges(all, true).sizeHint().width();
  const int column = view().table()->horizontalHeader()->sectionSize(static_cast<int>(TableColumn::Services));
  EXPECT_GE(column, badges + 8) << "4 px on either side of the badges";

  // The last badge is painted to its rounded end: its tint reaches the
  // badges' right edge, where the cell's own background begins after it.
  const QImage shot = view().table()->viewport()->grab().toImage();
  const QRect cell = view().table()->visualRect(view().rows().index(row, static_cast<int>(TableColumn::Services)));
  // One pixel below the centre line. The background is sampled just inside the cell's right edge,
  // past the badges. The badge tint is checked 3 px inside the badges' right end.
  const int y = cell.center().y() + 1;
  const QColor background = shot.pixelColor(cell.right() - 1, y);
  EXPECT_NE(shot.pixelColor(cell.left() + 4 + badges - 3, y), background);
}

TEST(ColumnWidths, IdealWidthsShrinkTowardsTheMinimumAndSpareRoomGoesToTheOpenColumns) {
  const auto sum = [](const std::array<int, kTableColumnCount>& w) {
    int total = 0;
    for (int x : w) total += x;
    return total;
  };
  // At 535 each column gets its ideal width, and those sum to exactly 535. At 100 each column
  // stays at its minimum, whose sum of 430 then overflows the width.
  EXPECT_EQ(fittedColumnWidths(535), (std::array<int, kTableColumnCount>{185, 100, 78, 80, 92}));
  EXPECT_EQ(fittedColumnWidths(100), (std::array<int, kTableColumnCount>{150, 90, 60, 60, 70}));
  // Between the two, the widths shrink towards the minimum and still add up to the width given.
  const auto narrow = fittedColumnWidths(480);
  EXPECT_EQ(sum(narrow), 480);
  // With spare room, columns 1 and 2 keep their ideals of 100 and 78, and the extra goes to the
  // others, the first column getting more than the last.
  const auto wide = fittedColumnWidths(900);
  EXPECT_EQ(sum(wide), 900);
  EXPECT_EQ(wide[1], 100);
  EXPECT_EQ(wide[2], 78);
  EXPECT_GT(wide[0], wide[4]);
  // Badges wider than the usual maximum widen the column to them; badges
  // narrower than its minimum leave it at the minimum.
  EXPECT_EQ(fittedColumnWidths(900, 175)[2], 175);
  EXPECT_EQ(fittedColumnWidths(900, 120)[2], 120);
  EXPECT_EQ(fittedColumnWidths(900, 20)[2], 60);
  EXPECT_EQ(sum(fittedColumnWidths(900, 175)), 900);
}

} // namespace
} // namespace tdw::app
