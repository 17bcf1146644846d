// The main window's frame: which page the detail area shows, the inspector
// column, the toolbar with its title, connect buttons and shortcuts, and
// the search field.

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QTest>

#include "device/device_detail_view.h"
#include "main_window/content_placeholder.h"
#include "main_window/device_table_view.h"
#include "main_window/detail_column.h"
#include "main_window/main_toolbar.h"
#include "main_window/main_view.h"
#include "main_window/sidebar_view.h"
#include "support/model_fixture.h"

namespace tdw::app {
namespace {

using testing::drainEvents;
using testing::makeDevice;
using testing::makeServerState;
using testing::makeSnapshot;

// A main window around the view, as the shell builds it.
struct Window {
  // The host window becomes the view's parent and owns it; at 1280×760 the list and the inspector
  // both fit.
  explicit Window(AppModel& model) : view(new MainView(model, host, &host)) {
    host.setCentralWidget(view);
    host.resize(1280, 760);
    host.show();
  }
  QMainWindow host;
  MainView* view;
};

// Fixture that builds the window on first use, after the test has set up the model.
class MainFrame : public testing::ModelTest {
 protected:
  Window& window() {
    if (!window_) window_ = std::make_unique<Window>(model());
    return *window_;
  }
  MainView& view() { return *window().view; }
  MainToolbar& toolbar() { return view().toolbar(); }

  // One online and one offline device on a server "hs" named Büro.
  void withDevices() {
    bn::Snapshot snapshot = makeSnapshot({makeDevice("hs/1", "alpha"), makeDevice("hs/2", "beta", false)});
    snapshot.servers = {makeServerState("hs", "Büro")};
    model().setSnapshot(snapshot);
  }

  // The window is destroyed first, then drainEvents runs, both before the base fixture's teardown.
  ~MainFrame() override {
    window_.reset();
    drainEvents();
  }

 private:
  std::unique_ptr<Window> window_;
};

TEST_F(MainFrame, TheDeviceListWithTheInspectorAndTheTitleOfTheSidebarChoice) {
  withDevices();
  ASSERT_NE(view().table(), nullptr);
  EXPECT_TRUE(view().inspectorShown());
  EXPECT_EQ(toolbar().titleLabel()->text(), "Alle Geräte");
  EXPECT_EQ(toolbar().subtitleLabel()->text(), "1 von 2 online");

  // With a server chosen, the subtitle counts only that server's devices. "beta" is offline, which
  // gives "0 von 1".
  model().setSidebar(SidebarItem(sidebar::Server{"hs"}));
  EXPECT_EQ(toolbar().titleLabel()->text(), "Büro");
  model().setSearch("beta");
  EXPECT_EQ(toolbar().subtitleLabel()->text(), "0 von 1 online");
  EXPECT_EQ(toolbar().searchField()->text(), "beta");
  // Typing in the toolbar's field writes the search back into the model.
  toolbar().searchField()->setText("alp");
  EXPECT_EQ(model().search(), "alp");
  EXPECT_EQ(toolbar().subtitleLabel()->text(), "1 von 1 online");
  EXPECT_GE(window().host.minimumSizeHint().width(), 820);
  // The search field ends at the toolbar's trailing edge.
  QLineEdit* field = toolbar().searchField();
  EXPECT_GE(field->mapTo(&window().host, QPoint(field->width(), 0)).x(), window().host.width() - 24);
}

TEST_F(MainFrame, AnAdministrationItemHidesTheInspectorAndTheListsButtonsAndStartsTheListAfresh) {
  withDevices();
  // The sort is changed and a device is selected before the switch, to show that the list is
  // rebuilt afresh on return.
  view().table()->clickHeader(TableColumn::IP);
  model().setSelection("hs/1");
  model().setSidebar(SidebarItem(sidebar::Admin{"hs", AdminSection::Policy}));
  EXPECT_EQ(view().table(), nullptr);
  ASSERT_NE(view().admin(), nullptr);
  // The view hides the inspector while the model's flag stays true, so coming back to the list
  // shows it again.
  EXPECT_FALSE(view().inspectorShown());
  EXPECT_TRUE(model().showInspector());
  EXPECT_FALSE(toolbar().refreshAction()->isVisible());
  EXPECT_FALSE(toolbar().detailsAction()->isVisible());
  EXPECT_FALSE(toolbar().connectAction(bn::ConnectKind::Ssh)->isVisible());
  EXPECT_TRUE(toolbar().searchField()->isVisible());
  // The title names the admin section and the subtitle names the server.
  EXPECT_EQ(toolbar().titleLabel()->text(), "ACL-Policy");
  EXPECT_EQ(toolbar().subtitleLabel()->text(), "Büro");

  model().setSidebar(SidebarItem(sidebar::All{}));
  ASSERT_NE(view().table(), nullptr);
  // The new list starts from the initial order, not the earlier IP sort.
  EXPECT_EQ(view().table()->sortOrder(), initialSortOrder());
  EXPECT_TRUE(view().inspectorShown());
  EXPECT_TRUE(toolbar().refreshAction()->isVisible());
}

TEST_F(MainFrame, AFailedStartShowsOnlyWhyWithTheSearchField) {
  // A model without a core carries the start error text, which the failure placeholder shows
  // verbatim, angle brackets included.
  auto model = makeModelWithoutCore("Konfiguration <kaputt>");
  // A selection set beforehand still brings up neither a list nor an inspector.
  model->setSelection("hs/1");
  QMainWindow host;
  auto* view = new MainView(*model, host, &host);
  host.setCentralWidget(view);
  host.show();
  ASSERT_NE(view->startupFailure(), nullptr);
  EXPECT_EQ(view->startupFailure()->title(), "Start fehlgeschlagen");
  EXPECT_EQ(view->startupFailure()->description(), "Konfiguration <kaputt>");
  EXPECT_EQ(view->table(), nullptr);
  EXPECT_FALSE(view->inspectorShown());
  EXPECT_TRUE(view->toolbar().searchField()->isVisible());
  EXPECT_FALSE(view->toolbar().refreshAction()->isVisible());
  EXPECT_FALSE(view->toolbar().titleLabel()->isVisible());
}

// The window opens while the core still starts: the list waits for devices,
// and a core that then fails to start turns the list into why.
TEST_F(MainFrame, WhileTheCoreStartsTheListLoadsAndAFailureReplacesIt) {
  // The window opens before the core is there. The list exists and shows the busy overlay.
  AppModel& m = modelWaitingForCore();
  QMainWindow host;
  auto* view = new MainView(m, host, &host);
  host.setCentralWidget(view);
  host.show();
  ASSERT_NE(view->table(), nullptr);
  EXPECT_EQ(qobject_cast<BusyPlaceholder*>(view->table()->overlay())->text(), "Lade Geräte …");
  EXPECT_EQ(view->startupFailure(), nullptr);

  // A null core with an error replaces the list with the failure placeholder and hides the
  // inspector.
  m.takeCore(AppModel::CoreStart{nullptr, std::string("Konfiguration kaputt")});
  EXPECT_EQ(view->table(), nullptr);
  ASSERT_NE(view->startupFailure(), nullptr);
  EXPECT_EQ(view->startupFailure()->description(), "Konfiguration kaputt");
  EXPECT_FALSE(view->inspectorShown());
}

TEST_F(MainFrame, TheInspectorFollowsTheSelectionThroughTheWholeSnapshot) {
  withDevices();
  // Without a selection, the inspector shows a placeholder.
  EXPECT_EQ(qobject_cast<ContentPlaceholder*>(view().inspector()->content())->title(), "Kein Gerät ausgewählt");

  model().setSelection("hs/1");
  auto* first = qobject_cast<DeviceDetailView*>(view().inspector()->content());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->deviceKey(), "hs/1");

  // Filtered out of the list, still inspected; the same inspector stays.
  model().setSearch("beta");
  EXPECT_EQ(view().inspector()->content(), first);
  model().setSelection("hs/2");
  EXPECT_EQ(view().inspector()->shownKey(), "hs/2");

  // The snapshot no longer has hs/2. The model keeps the key, and the inspector falls back to a
  // placeholder.
  model().setSnapshot(makeSnapshot({makeDevice("hs/1", "alpha")}));
  EXPECT_EQ(model().selection(), "hs/2"); // a plain store keeps it
  EXPECT_NE(qobject_cast<ContentPlaceholder*>(view().inspector()->content()), nullptr);
}

TEST_F(MainFrame, DraggingTheInspectorClosedTellsTheModelAndDetailsBringsItBack) {
  withDevices();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window().host));
  // Handle 2 sits between the list and the inspector. Dragging it 600 px right collapses the
  // inspector, and the model's flag follows.
  QSplitterHandle* handle = view().splitter()->handle(2);
  const QPoint grip = handle->rect().center();
  QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, grip);
  QTest::mouseMove(handle, grip + QPoint(600, 0));
  QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, grip + QPoint(600, 0));
  EXPECT_FALSE(model().showInspector());
  EXPECT_FALSE(view().inspectorShown());

  toolbar().detailsAction()->trigger();
  EXPECT_TRUE(model().showInspector());
  EXPECT_TRUE(view().inspectorShown());
  // The details action brings the inspector back at least 300 px wide.
  EXPECT_GE(view().splitter()->sizes().value(2), 300);
}

TEST_F(MainFrame, ShortcutsRefreshEverythingAndToggleTheInspector) {
  withDevices();
  window().host.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window().host));
  // Ctrl+R asks the core for one refresh with the argument "api".
  QTest::keyClick(&window().host, Qt::Key_R, Qt::ControlModifier);
  ASSERT_EQ(core().refreshes.size(), 1u);
  EXPECT_EQ(core().refreshes.front().args, (std::vector<std::string>{"api"}));

  QTest::keyClick(&window().host, Qt::Key_I, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_FALSE(model().showInspector());
  QTest::keyClick(&window().host, Qt::Key_I, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_TRUE(model().showInspector());

  // Without the list the shortcuts are gone with their buttons.
  model().setSidebar(SidebarItem(sidebar::Admin{"hs", AdminSection::Users}));
  QTest::keyClick(&window().host, Qt::Key_I, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_TRUE(model().showInspector());
  EXPECT_EQ(toolbar().refreshAction()->toolTip(), "Aktualisieren (Strg+R)");
  EXPECT_EQ(toolbar().detailsAction()->toolTip(), "Details ein-/ausblenden (Strg+Alt+I)");
}

TEST_F(MainFrame, ConnectButtonsForTheSelectedDeviceDisabledWhileItIsOffline) {
  withDevices();
  QAction* ssh = toolbar().connectAction(bn::ConnectKind::Ssh);
  // With no device selected, the connect buttons are hidden.
  EXPECT_FALSE(ssh->isVisible());

  model().setSelection("hs/2");
  // For an offline selection, the buttons show but stay disabled.
  for (auto kind : {bn::ConnectKind::Ssh, bn::ConnectKind::Vnc, bn::ConnectKind::Web}) {
    EXPECT_TRUE(toolbar().connectAction(kind)->isVisible());
    EXPECT_FALSE(toolbar().connectAction(kind)->isEnabled());
  }
  EXPECT_EQ(toolbar().connectAction(bn::ConnectKind::Web)->toolTip(), "Im Browser öffnen");

  model().setSelection("hs/1");
  // The search hides the device from the list, yet the buttons act on it as the selected device.
  model().setSearch("beta"); // hidden from the list, still the selected device
  ASSERT_TRUE(toolbar().connectAction(bn::ConnectKind::Vnc)->isEnabled());
  toolbar().connectAction(bn::ConnectKind::Vnc)->trigger();
  ASSERT_EQ(core().connects.size(), 1u);
  EXPECT_EQ(core().connects.take().args, (std::vector<std::string>{"hs/1", "vnc", "no-options"}));

  // A key with no matching device hides the buttons again.
  model().setSelection("gone/1");
  EXPECT_FALSE(ssh->isVisible());
}

} // namespace
} // namespace tdw::app
