// The tray window over a fake core: its keys (and which of them its
// parents still see), selection, sections, rows with their hover buttons,
// states, footer and the popup around it.

#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "kit/row_icon_button.h"
#include "kit/style.h"
#include "kit/toast_overlay.h"
#include "kit/toast_view.h"
#include "model/user_defaults.h"
#include "support/key_witness.h"
#include "support/model_fixture.h"
#include "support/stub_window_router.h"
#include "tray/key_field.h"
#include "tray/menu_bar_view.h"
#include "tray/menu_device_list.h"
#include "tray/menu_device_row.h"
#include "tray/menu_list_parts.h"
#include "tray/tray_window.h"
#include "tray/tray_window_header.h"

namespace tdw::app::testing {
namespace {

using Keys = std::vector<std::string>;


bn::PortStatus port(std::uint16_t number, const std::string& service) {
  return bn::PortStatus{number, service, true, std::nullopt};
}

class TrayWindowTest : public ModelTest {
 protected:
  // Starts from cleared QSettings so the stored offline-section choice is at its default. The five
  // devices are self (hs/1), which never appears as a row, three online devices alpha/beta/gamma
  // (hs/2..hs/4) and offline delta (hs/5), which gives the "ONLINE 3" and "OFFLINE 1" headers seen
  // below.
  void SetUp() override {
    QSettings().clear();
    bn::Device self = makeDevice("hs/1", "mein-laptop", true);
    self.is_self = true;
    bn::Device web = makeDevice("hs/2", "alpha", true);
    // Alpha is the only device with ports, so it is the one whose row later shows the extra RDP
    // and web buttons.
    web.open_ports = {port(22, "SSH"), port(443, "HTTPS"), port(3389, "RDP")};
    bn::Device plain = makeDevice("hs/3", "beta", true);
    bn::Device third = makeDevice("hs/4", "gamma", true);
    bn::Device off = makeDevice("hs/5", "delta", false);
    model().setSnapshot(makeSnapshot({self, web, plain, third, off}));
  }

  // The view is built lazily on first use so a test can change stored defaults or the snapshot
  // before it exists. Focus goes to the search field and events are drained so the key tests start
  // from a settled focus.
  MenuBarView& view() {
    if (!view_) {
      view_ = new MenuBarView(model(), &witness_);
      witness_.show();
      view_->searchField()->setFocus();
      drainEvents();
    }
    return *view_;
  }
  KeyField& field() { return *view().searchField(); }
  MenuDeviceList& list() { return *view().list(); }

  // The connects started so far, as "key kind", completed successfully.
  std::vector<std::string> connects() {
    // Completing the fake core's connects only queues their results, so events are drained before
    // the caller asserts on what followed.
    std::vector<std::string> done = core().completeConnects();
    drainEvents();
    return done;
  }

  // Reports the effective selection, which includes the implicitly selected first row, unlike
  // view().selected(), which stays empty until a selection is stored.
  std::optional<std::string> selectedKey() {
    const bn::Device* d = view().selectedDevice();
    return d ? std::optional<std::string>(d->key) : std::nullopt;
  }

  // Parent of the view, recording every key event that the view lets through to its parents.
  KeyWitness witness_;
  MenuBarView* view_ = nullptr;
};

TEST_F(TrayWindowTest, KeysOfTheSearchFieldAndWhatTheyLeaveToTheParents) {
  struct Case {
    const char* what;
    const char* text; // typed first
    int key;
    Qt::KeyboardModifiers mods;
    bool reaches_parent;
    std::vector<std::string> connects;
    const char* selected_after; // the effective selection afterwards
    const char* text_after;
  };
  // With no text the implicit selection is alpha (hs/2), so Down moves to beta (hs/3). Control
  // wins over Alt, and Alt wins over Shift. Unmodified Return and Enter, and Escape in an empty
  // field, reach the parent. A modified Return reaches it only when no row is listed.
  const Case cases[] = {
      {"Down", "", Qt::Key_Down, Qt::NoModifier, false, {}, "hs/3", ""},
      {"Up on the first row", "", Qt::Key_Up, Qt::NoModifier, false, {}, "hs/2", ""},
      {"Down with nothing listed", "zzz", Qt::Key_Down, Qt::NoModifier, false, {}, nullptr, "zzz"},
      {"Escape with text empties it", "be", Qt::Key_Escape, Qt::NoModifier, false, {}, "hs/2", ""},
      {"Escape in an empty field", "", Qt::Key_Escape, Qt::NoModifier, true, {}, "hs/2", ""},
      {"Return connects with the default", "", Qt::Key_Return, Qt::NoModifier, true, {"hs/2 ssh"}, "hs/2", ""},
      {"Enter too", "gam", Qt::Key_Enter, Qt::KeypadModifier, true, {"hs/4 ssh"}, "hs/4", "gam"},
      {"Strg+Return: VNC", "", Qt::Key_Return, Qt::ControlModifier, false, {"hs/2 vnc"}, "hs/2", ""},
      {"Strg+Alt+Return: Strg decides", "", Qt::Key_Return, Qt::ControlModifier | Qt::AltModifier, false,
       {"hs/2 vnc"}, "hs/2", ""},
      {"Alt+Return: web", "", Qt::Key_Return, Qt::AltModifier, false, {"hs/2 web"}, "hs/2", ""},
      {"Alt+Umschalt+Return: web", "", Qt::Key_Return, Qt::AltModifier | Qt::ShiftModifier, false,
       {"hs/2 web"}, "hs/2", ""},
      {"Umschalt+Return: RDP", "", Qt::Key_Return, Qt::ShiftModifier, false, {"hs/2 rdp"}, "hs/2", ""},
      {"Return with nothing listed", "zzz", Qt::Key_Return, Qt::NoModifier, true, {}, nullptr, "zzz"},
      {"Strg+Return with nothing listed", "zzz", Qt::Key_Return, Qt::ControlModifier, true, {}, nullptr, "zzz"},
  };
  // Each case retypes its text from an empty field and clears the witness only after typing, so
  // only the key under test is checked for reaching the parent.
  for (const Case& c : cases) {
    field().clear();
    QTest::keyClicks(&field(), QString::fromUtf8(c.text));
    witness_.keys.clear();
    // The key code is stored as int in the table and cast back here because QTest::keyClick takes
    // a Qt::Key.
    QTest::keyClick(&field(), static_cast<Qt::Key>(c.key), c.mods);
    EXPECT_EQ(!witness_.keys.empty(), c.reaches_parent) << c.what;
    EXPECT_EQ(connects(), c.connects) << c.what;
    EXPECT_EQ(selectedKey(), c.selected_after ? std::optional<std::string>(c.selected_after) : std::nullopt)
        << c.what;
    EXPECT_EQ(field().text(), QString::fromUtf8(c.text_after)) << c.what;
  }
}

// Ctrl+Return connects the implicit row without storing it. Only the plain Return stores hs/2, and
// both connects are reported in the order they were started.
TEST_F(TrayWindowTest, ReturnStoresTheImplicitSelectionAModifiedReturnDoesNot) {
  EXPECT_EQ(view().selected(), std::nullopt);
  QTest::keyClick(&field(), Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(view().selected(), std::nullopt);
  QTest::keyClick(&field(), Qt::Key_Return);
  EXPECT_EQ(view().selected(), std::optional<std::string>("hs/2"));
  EXPECT_EQ(connects(), (std::vector<std::string>{"hs/2 vnc", "hs/2 ssh"}));
}

// Two Downs move from the implicit hs/2 to hs/4. Typing then snaps back to the first match.
TEST_F(TrayWindowTest, EveryChangeOfTheTextSelectsTheFirstRowAgain) {
  QTest::keyClick(&field(), Qt::Key_Down);
  QTest::keyClick(&field(), Qt::Key_Down);
  EXPECT_EQ(selectedKey(), std::optional<std::string>("hs/4"));
  QTest::keyClicks(&field(), "t"); // every device: "….tail.example."
  EXPECT_EQ(view().selected(), std::optional<std::string>("hs/2"));
  field().clear();
  // Only delta matches, and a search text shows offline rows, so the offline hs/5 becomes the
  // first row.
  QTest::keyClicks(&field(), "delta");
  EXPECT_EQ(view().selected(), std::optional<std::string>("hs/5")) << "a text opens the offline rows";
  // "deltax" matches nothing, so there is no selection. Backspace changes the text again and
  // reselects hs/5.
  QTest::keyClicks(&field(), "x");
  EXPECT_EQ(view().selected(), std::nullopt);
  QTest::keyClick(&field(), Qt::Key_Backspace);
  EXPECT_EQ(view().selected(), std::optional<std::string>("hs/5"));
}

// The offline section starts collapsed under the cleared settings. A click on its header both
// stores the choice and expands it.
TEST_F(TrayWindowTest, SectionsAndTheOfflineHeaderWhileSearching) {
  EXPECT_EQ(list().shownItems(), (Keys{"ONLINE 3", "hs/2", "hs/3", "hs/4", "OFFLINE 1"}));
  QTest::mouseClick(list().offlineHeader(), Qt::LeftButton);
  EXPECT_TRUE(defaults::boolValue(defaults::kMenuShowOffline));
  EXPECT_EQ(list().shownItems(), (Keys{"ONLINE 3", "hs/2", "hs/3", "hs/4", "OFFLINE 1", "hs/5"}));

  // While a text is typed the offline rows stay; a click only changes the stored choice.
  QTest::keyClicks(&field(), "a");
  // While searching, the click flips only the stored value to false. Rows and the header's
  // expanded look follow the search until the text is cleared, when the stored false collapses
  // them.
  QTest::mouseClick(list().offlineHeader(), Qt::LeftButton);
  EXPECT_FALSE(defaults::boolValue(defaults::kMenuShowOffline));
  EXPECT_EQ(list().shownItems(), (Keys{"ONLINE 3", "hs/2", "hs/3", "hs/4", "OFFLINE 1", "hs/5"}));
  EXPECT_TRUE(list().offlineHeader()->isExpanded());
  field().clear();
  EXPECT_EQ(list().shownItems(), (Keys{"ONLINE 3", "hs/2", "hs/3", "hs/4", "OFFLINE 1"}));
  EXPECT_FALSE(list().offlineHeader()->isExpanded());

  // A favourite is listed only under the favourites; counts are per section.
  bn::Snapshot snapshot = *model().snapshot();
  // Indices follow SetUp's order (self, alpha, beta, gamma, delta), so index 3 is gamma and 4 is
  // delta.
  snapshot.devices[3].meta.favorite = true; // gamma
  snapshot.devices[4].meta.favorite = true; // delta, offline
  model().setSnapshot(snapshot);
  // Both favourites leave their sections: ONLINE drops to 2, and with no non-favourite offline
  // device the OFFLINE header disappears altogether.
  EXPECT_EQ(list().shownItems(), (Keys{"FAVORITEN", "hs/4", "hs/5", "ONLINE 2", "hs/2", "hs/3"}));
}

// A missing snapshot shows the loading state and hides the count.
TEST_F(TrayWindowTest, LoadingEmptyAndFailedStartAndTheFooter) {
  model().setSnapshot(std::nullopt);
  EXPECT_EQ(list().shownItems(), (Keys{"loading"}));
  EXPECT_TRUE(view().countLabel()->isHidden());
  EXPECT_EQ(view().header()->statusLine()->status().text, QStringLiteral("Lade …"));

  bn::Device self = makeDevice("hs/1", "mein-laptop", true);
  self.is_self = true;
  bn::Snapshot only_self = makeSnapshot({self});
  only_self.local.error = "Tailscale läuft nicht";
  // A snapshot with only self lists nothing, so the empty state appears and carries the snapshot's
  // local error.
  model().setSnapshot(only_self);
  EXPECT_EQ(list().shownItems(), (Keys{"empty"}));
  EXPECT_EQ(list().emptyState()->symbol(), QStringLiteral("network.slash"));
  EXPECT_EQ(list().emptyState()->title(), QStringLiteral("Keine Geräte"));
  EXPECT_EQ(list().emptyState()->error(), QStringLiteral("Tailscale läuft nicht"));
  // A search text switches the empty state to its search variant. The markup in the text is quoted
  // as typed, and the count reappears as 0 of 0, because self is not counted.
  QTest::keyClicks(&field(), "<b>x</b>");
  EXPECT_EQ(list().emptyState()->symbol(), QStringLiteral("magnifyingglass"));
  EXPECT_EQ(list().emptyState()->title(), QStringLiteral("Nichts gefunden für „<b>x</b>“"));
  EXPECT_FALSE(view().countLabel()->isHidden());
  EXPECT_EQ(view().countLabel()->text(), QStringLiteral("0 von 0 online"));

  bn::Settings settings = model().settings();
  settings.default_action = bn::ConnectKind::Sftp;
  // The footer hint names the current default action first, then the Ctrl and Alt alternatives.
  model().setSettings(settings);
  EXPECT_EQ(view().hintLabel()->text(), QStringLiteral("⏎ SFTP  Strg+⏎ VNC  Alt+⏎ Web"));

  // A model whose core failed to start shows only the startup error. The message is plain text, so
  // markup in it is not rendered.
  auto failed = makeModelWithoutCore("Konfiguration unlesbar");
  MenuBarView broken(*failed);
  EXPECT_TRUE(broken.showsErrorState());
  auto* message = broken.findChild<QLabel*>(QStringLiteral("startupError"));
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->text(), QStringLiteral("Konfiguration unlesbar"));
  EXPECT_EQ(message->textFormat(), Qt::PlainText);
}

TEST_F(TrayWindowTest, ACoreThatFailsAfterTheWindowOpenedShowsWhy) {
  // A model created with no core is neither loaded nor failed yet. The failure arriving afterwards
  // through takeCore must switch an already built view into the error state.
  auto waiting = AppModel::create(AppModel::Parts{nullptr, std::nullopt, nullptr, nullptr});
  MenuBarView early(*waiting);
  EXPECT_FALSE(early.showsErrorState());
  waiting->takeCore(AppModel::CoreStart{nullptr, std::string("Konfiguration unlesbar")});
  EXPECT_TRUE(early.showsErrorState());
  auto* message = early.findChild<QLabel*>(QStringLiteral("startupError"));
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->text(), QStringLiteral("Konfiguration unlesbar"));
}

TEST_F(TrayWindowTest, RowsShowButtonsWhenHoveredOrSelectedAndOnlyWhenOnline) {
  // Stored before the view is built, so the offline row hs/5 exists from the start.
  defaults::rememberBool(defaults::kMenuShowOffline, true);
  view();
  MenuDeviceRow* selected = list().row("hs/2");
  MenuDeviceRow* other = list().row("hs/3");
  MenuDeviceRow* offline = list().row("hs/5");
  ASSERT_TRUE(selected && other && offline);

  // Alpha is selected only implicitly but still shows its buttons. While they are shown its port
  // badges are hidden, which is why they reappear once the selection moves away.
  EXPECT_TRUE(selected->isSelected());
  EXPECT_TRUE(selected->showsButtons()) << "the implicitly selected first row";
  EXPECT_FALSE(other->showsButtons());
  EXPECT_FALSE(other->showsBadges()) << "beta has no open ports";
  EXPECT_FALSE(selected->showsBadges());

  // Enter events are sent directly so hover is simulated without moving a real cursor.
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  for (MenuDeviceRow* row : {other, offline}) QCoreApplication::sendEvent(row, &enter);
  EXPECT_TRUE(other->showsButtons());
  // Offline rows never get connect buttons or badges, even when hovered, but their fill still
  // changes.
  EXPECT_FALSE(offline->showsButtons());
  EXPECT_FALSE(offline->showsBadges());
  EXPECT_NE(offline->fillColor().alpha(), 0) << "an offline row still highlights on hover";

  // SSH and VNC always; RDP and web only when offered.
  const auto symbols = [](MenuDeviceRow* row) {
    std::vector<std::string> names;
    for (RowIconButton* b : row->buttons()) names.push_back(b->symbol());
    return names;
  };
  // Alpha offers RDP and HTTPS ports, so it gets the pc and safari buttons after terminal and
  // display. Beta has only the first two.
  EXPECT_EQ(symbols(selected), (std::vector<std::string>{"terminal", "display", "pc", "safari"}));
  EXPECT_EQ(symbols(other), (std::vector<std::string>{"terminal", "display"}));
  EXPECT_NE(other->menuButton(), nullptr);

  // A trailing button connects with its kind and leaves the selection alone.
  other->buttons()[1]->click();
  EXPECT_EQ(connects(), (std::vector<std::string>{"hs/3 vnc"}));
  EXPECT_EQ(view().selected(), std::nullopt);

  // A click on the row selects it and connects with the default action.
  QTest::mouseClick(other, Qt::LeftButton, {}, QPoint(40, 10));
  EXPECT_EQ(view().selected(), std::optional<std::string>("hs/3"));
  EXPECT_EQ(connects(), (std::vector<std::string>{"hs/3 ssh"}));
  EXPECT_TRUE(other->isSelected());
  EXPECT_FALSE(selected->isSelected());
  EXPECT_TRUE(selected->showsBadges());

  // The selected and hovered row keeps the selection's fill.
  EXPECT_TRUE(other->isHovering());
  // Beta is still hovered from the earlier enter event. Being selected too, it uses the accent at
  // 0.16 alpha rather than a hover fill.
  EXPECT_EQ(other->fillColor(), style::withAlpha(style::accent(other->palette()), 0.16));
}

TEST_F(TrayWindowTest, ARefreshUpdatesRowsInPlace) {
  view();
  // The row is hovered first so the test can show that its hover state survives the refresh.
  MenuDeviceRow* row = list().row("hs/3");
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QCoreApplication::sendEvent(row, &enter);
  bn::Snapshot snapshot = *model().snapshot();
  // Index 2 is beta (hs/3).
  snapshot.devices[2].ipv4 = "100.64.0.3";
  snapshot.devices[2].meta.favorite = true;
  model().setSnapshot(snapshot);
  // Same pointer after the refresh: the row was updated, not rebuilt, so hover and other widget
  // state are kept.
  EXPECT_EQ(list().row("hs/3"), row);
  EXPECT_TRUE(row->isHovering());
  EXPECT_TRUE(row->showsStar());
  EXPECT_EQ(row->subtitle(), QStringLiteral("100.64.0.3 · alice"));
  // Beta moves to the favourites, leaving ONLINE 2. The offline section stays collapsed, so hs/5
  // is not listed.
  EXPECT_EQ(list().shownItems(), (Keys{"FAVORITEN", "hs/3", "ONLINE 2", "hs/2", "hs/4", "OFFLINE 1"}));

  // The tooltip follows the settings' default action.
  bn::Settings settings = model().settings();
  settings.default_action = bn::ConnectKind::Rdp;
  model().setSettings(settings);
  EXPECT_TRUE(row->toolTip().contains(QStringLiteral("Klick: RDP verbinden")));
}

TEST_F(TrayWindowTest, ALongListMakesRowsAsTheyComeIntoViewAndFollowsTheSelection) {
  std::vector<bn::Device> devices;
  // Sixty online devices under one section give 61 shown items (one header plus 60 rows), though
  // only rows near the viewport are created.
  for (int i = 1; i <= 60; ++i) {
    devices.push_back(makeDevice("hs/" + std::to_string(i), "host" + std::to_string(100 + i)));
  }
  model().setSnapshot(makeSnapshot(devices));
  view();
  EXPECT_NE(list().row("hs/1"), nullptr);
  EXPECT_EQ(list().row("hs/60"), nullptr) << "far out of view: not made";
  EXPECT_EQ(list().shownItems().size(), 61u);

  // Forty Downs from the implicit hs/1 select hs/41.
  for (int i = 0; i < 40; ++i) QTest::keyClick(&field(), Qt::Key_Down);
  QScrollBar* bar = list().verticalScrollBar();
  MenuDeviceRow* target = nullptr;
  // The row must exist, be visible and lie wholly between the scroll position and the viewport's
  // bottom.
  const auto inView = [&] {
    target = list().row("hs/41");
    return target && target->isVisible() && target->y() >= bar->value() &&
           target->y() + target->height() <= bar->value() + list().viewport()->height();
  };
  // Polled for up to five seconds because row creation and scrolling to the selection may happen
  // over later events.
  EXPECT_TRUE(QTest::qWaitFor(inView, 5000));
  ASSERT_NE(target, nullptr);
  EXPECT_TRUE(target->isSelected());
  EXPECT_FALSE(list().row("hs/1")->isVisible()) << "scrolled out of view";
}

TEST_F(TrayWindowTest, ShowingFocusesTheFieldAndRefreshesWithoutTheApi) {
  view();
  // While hidden, every pending refresh is answered so that the count after showing again holds
  // only refreshes caused by the show.
  witness_.hide();
  while (!core().refreshes.empty()) core().refreshes.take().succeed(*model().snapshot());
  drainEvents();
  witness_.show();
  drainEvents();
  // Showing requests exactly one refresh, with the "noapi" argument, and puts focus back on the
  // search field.
  ASSERT_EQ(core().refreshes.size(), 1u);
  EXPECT_EQ(core().refreshes.front().args, (std::vector<std::string>{"noapi"}));
  EXPECT_EQ(witness_.focusWidget(), &field());
}

TEST_F(TrayWindowTest, ShowsTheModelsToast) {
  view();
  model().showToast("Verbunden", false);
  drainEvents();
  // The overlay draws the toast as a direct child of the view.
  auto* overlay = view().findChild<ToastOverlay*>();
  ASSERT_NE(overlay, nullptr);
  ASSERT_NE(overlay->currentView(), nullptr);
  EXPECT_TRUE(overlay->currentView()->isVisible());
  EXPECT_EQ(overlay->currentView()->parentWidget(), &view());

  // At rest the capsule keeps clear of the footer with the count and "Beenden".
  QTest::qWait(ToastOverlay::kDurationMs + 100);
  const QWidget* quit = view().findChild<QWidget*>(QStringLiteral("quitButton"));
  ASSERT_NE(quit, nullptr);
  // The footer is the quit button's parent. The toast's bottom, less its shadow margin, must stay
  // above the footer's top edge.
  const int footer_top = quit->parentWidget()->geometry().top();
  EXPECT_LT(overlay->currentView()->geometry().bottom() - ToastView::kShadowMargin, footer_top);
}

TEST_F(TrayWindowTest, ThePopupTogglesAndMakesWay) {
  TrayWindow popup(model());
  // Anchored to a 24-pixel-high rect at the top of the screen, the popup opens below it at y=28. A
  // second toggle with the same anchor hides it.
  popup.toggle(QRect(10, 0, 24, 24));
  drainEvents();
  EXPECT_TRUE(popup.isVisible());
  EXPECT_EQ(popup.y(), 28);
  popup.toggle(QRect(10, 0, 24, 24));
  EXPECT_FALSE(popup.isVisible());

  // Kept between shows: the text stays.
  popup.toggle(QRect());
  QTest::keyClicks(popup.view()->searchField(), "be");
  popup.hide();
  popup.toggle(QRect());
  EXPECT_EQ(popup.view()->searchField()->text(), QStringLiteral("be"));

  // Escape empties the field first, then closes.
  QTest::keyClick(popup.view()->searchField(), Qt::Key_Escape);
  EXPECT_TRUE(popup.isVisible());
  QTest::keyClick(popup.view()->searchField(), Qt::Key_Escape);
  EXPECT_FALSE(popup.isVisible());

  // Opening the main window hides it.
  int opened = 0;
  // The stub router counts open_window requests in place of opening a real main window.
  StubWindowRouter router(model(), {.open_window = [&opened](const std::string&) { ++opened; }});
  popup.toggle(QRect());
  popup.view()->header()->mainWindowButton()->click();
  EXPECT_EQ(opened, 1);
  EXPECT_FALSE(popup.isVisible());
}

} // namespace
} // namespace tdw::app::testing
