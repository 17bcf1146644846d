// The quick-connect panel over a fake core: its keys (and which of them go
// on to the parents), selection, the action chip, the list, the rows, and
// the controller that shows and hides the panel.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QTest>

#include "model/recents.h"
#include "support/key_witness.h"
#include "support/model_fixture.h"
#include "tray/key_field.h"
#include "tray/compositor.h"
#include "tray/quick_card.h"
#include "tray/quick_connect_controller.h"
#include "tray/quick_connect_parts.h"
#include "tray/quick_connect_rules.h"
#include "tray/quick_connect_state.h"
#include "tray/quick_connect_view.h"
#include "tray/quick_row.h"

namespace tdw::app::testing {
namespace {

using Keys = std::vector<std::string>;


// The snapshot set in SetUp lists three online devices besides this computer. kasse-1 has an IPv4
// address, kasse-2 defaults to RDP, and drucker has no IPv4.
class QuickConnect : public ModelTest {
 protected:
  void SetUp() override {
    // SetUp runs after the ModelTest constructor has already cleared the settings. It also empties
    // the clipboard, which the copy cases read.
    QSettings().clear();
    QGuiApplication::clipboard()->clear();
    bn::Device self = makeDevice("hs/1", "kasse-self", true);
    self.is_self = true;
    bn::Device first = makeDevice("hs/2", "kasse-1", true);
    first.ipv4 = "100.64.0.2";
    bn::Device second = makeDevice("hs/3", "kasse-2", true);
    second.meta.default_action = bn::ConnectKind::Rdp;
    bn::Device third = makeDevice("hs/4", "drucker", true); // no IPv4
    // model() builds the model here from the FakeCore, so every view made later sees this
    // snapshot.
    model().setSnapshot(makeSnapshot({self, first, second, third}));
  }

  QuickConnectView& view() {
    if (!view_) {
      // witness_ is the parent, so keys the panel does not consume reach the witness. The close
      // callback only counts closes.
      view_ = new QuickConnectView(model(), state_, [this] { ++closes_; }, false, &witness_);
      // The parent is shown so that the field can take focus and key clicks. drainEvents lets the
      // show and layout settle.
      witness_.show();
      drainEvents();
    }
    return *view_;
  }
  KeyField& field() { return *view().searchField(); }

  std::vector<std::string> connects() {
    // Returns the connects completed so far, as "key kind" strings, then drains so that their
    // completions run on the main thread.
    std::vector<std::string> done = core().completeConnects();
    drainEvents();
    return done;
  }

  std::string selectedKey() {
    const bn::Device* d = view().selected();
    return d ? d->key : "";
  }

  KeyWitness witness_;
  QuickConnectState state_;
  QuickConnectView* view_ = nullptr;
  int closes_ = 0;
};

TEST_F(QuickConnect, KeysOfTheSearchField) {
  struct Case {
    const char* what;
    const char* text;
    int down; // Down presses before the key
    int key;
    Qt::KeyboardModifiers mods;
    bool reaches_parent;
    int closes;
    std::vector<std::string> connects;
    const char* clipboard;
    const char* text_after;
  };
  // Down presses count from the first row of that list: one Down selects hs/2. Strg+digit picks an
  // action by number, 3 for RDP and 5 for SFTP, and 6 is not handled.
  const Case cases[] = {
      // The empty field lists the online devices by name: drucker, kasse-1, kasse-2.
      {"Return", "", 0, Qt::Key_Return, Qt::NoModifier, false, 1, {"hs/4 ssh"}, "", ""},
      {"Return on the second row", "", 1, Qt::Key_Return, Qt::NoModifier, false, 1, {"hs/2 ssh"}, "", ""},
      {"the keypad's Enter", "", 1, Qt::Key_Enter, Qt::KeypadModifier, false, 1, {"hs/2 ssh"}, "", ""},
      {"Strg+keypad 3: RDP", "", 0, Qt::Key_3, Qt::ControlModifier | Qt::KeypadModifier, false, 1, {"hs/4 rdp"},
       "", ""},
      {"Return uses the device's own action", "kasse-2", 0, Qt::Key_Return, Qt::NoModifier, false, 1,
       {"hs/3 rdp"}, "", "kasse-2"},
      {"Return without results", "nichts", 0, Qt::Key_Return, Qt::NoModifier, false, 0, {}, "", "nichts"},
      {"Escape", "kas", 0, Qt::Key_Escape, Qt::NoModifier, false, 1, {}, "", "kas"},
      {"Strg+3: RDP", "", 1, Qt::Key_3, Qt::ControlModifier, false, 1, {"hs/2 rdp"}, "", ""},
      {"Strg+5: SFTP", "", 0, Qt::Key_5, Qt::ControlModifier, false, 1, {"hs/4 sftp"}, "", ""},
      {"Strg+6 goes on", "", 0, Qt::Key_6, Qt::ControlModifier, true, 0, {}, "", ""},
      {"3 is typed", "", 0, Qt::Key_3, Qt::NoModifier, false, 0, {}, "", "3"},
      {"Strg+1 without results", "nichts", 0, Qt::Key_1, Qt::ControlModifier, false, 0, {}, "", "nichts"},
      {"Strg+C in an empty field copies", "", 1, Qt::Key_C, Qt::ControlModifier, false, 1, {}, "100.64.0.2", ""},
      {"Strg+C with text is the field's", "kasse-1", 0, Qt::Key_C, Qt::ControlModifier, false, 0, {}, "",
       "kasse-1"},
      {"Strg+Umschalt+C with text copies", "kasse-1", 0, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier,
       false, 1, {}, "100.64.0.2", "kasse-1"},
      {"no IPv4: nothing copied, the panel stays", "", 0, Qt::Key_C, Qt::ControlModifier, false, 0, {}, "", ""},
  };
  for (const Case& c : cases) {
    // Removes the recents so a connect in one case cannot move its device to the top of the next
    // case's list.
    QSettings().remove(QStringLiteral("recents"));
    // The view is made once and reused. state_.reset() and the typed text set up each case.
    view();
    state_.reset(); // as at every show
    QTest::keyClicks(&field(), QString::fromUtf8(c.text));
    for (int i = 0; i < c.down; ++i) QTest::keyClick(&field(), Qt::Key_Down);
    // The typing and arrow presses that set up the case are cleared from the observed results, so
    // only the tested key is checked.
    QGuiApplication::clipboard()->clear();
    witness_.keys.clear();
    closes_ = 0;
    QTest::keyClick(&field(), static_cast<Qt::Key>(c.key), c.mods);
    // The witness ignores bare modifier presses, so any recorded key means the tested key itself
    // went on to the parent.
    EXPECT_EQ(!witness_.keys.empty(), c.reaches_parent) << c.what;
    EXPECT_EQ(closes_, c.closes) << c.what;
    EXPECT_EQ(connects(), c.connects) << c.what;
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8(c.clipboard)) << c.what;
    EXPECT_EQ(field().text(), QString::fromUtf8(c.text_after)) << c.what;
  }
  EXPECT_EQ(state_.action(), std::nullopt) << "Strg+digits never change the chosen action";
}

TEST_F(QuickConnect, TypingSelectsTheFirstResultAgainAndArrowsStopAtTheEnds) {
  view();
  // Up at the first row stays there, and five Downs over three rows stop at hs/3.
  QTest::keyClick(&field(), Qt::Key_Up);
  EXPECT_EQ(selectedKey(), "hs/4");
  for (int i = 0; i < 5; ++i) QTest::keyClick(&field(), Qt::Key_Down);
  EXPECT_EQ(selectedKey(), "hs/3");
  EXPECT_TRUE(view().row("hs/3")->isSelected());
  // "k" begins kasse-1 and kasse-2 but only appears inside drucker. The prefix matches rank first,
  // so the cleared selection falls back to hs/2.
  QTest::keyClicks(&field(), "k");
  EXPECT_EQ(state_.selected(), std::nullopt);
  EXPECT_EQ(selectedKey(), "hs/2");
  EXPECT_TRUE(view().row("hs/2")->isSelected());
  EXPECT_FALSE(view().row("hs/3")->isSelected());
}

TEST_F(QuickConnect, TabStepsFromTheEffectiveAction) {
  view();
  QTest::keyClicks(&field(), "kasse-2");
  // kasse-2's own default gives RDP, shown with the weaker background (0.12) of an action that was
  // not chosen.
  EXPECT_EQ(view().actionChip()->label(), QStringLiteral("RDP"));
  EXPECT_DOUBLE_EQ(view().actionChip()->backgroundAlpha(), 0.12);
  // Tab steps from the shown RDP to Web and makes it the chosen action (background 0.25). Four
  // more steps go Sftp, Ssh, Vnc, Rdp.
  QTest::keyClick(&field(), Qt::Key_Tab);
  EXPECT_EQ(state_.action(), bn::ConnectKind::Web);
  EXPECT_EQ(view().actionChip()->label(), QStringLiteral("Web"));
  EXPECT_DOUBLE_EQ(view().actionChip()->backgroundAlpha(), 0.25);
  for (int i = 0; i < 4; ++i) QTest::keyClick(&field(), Qt::Key_Tab);
  EXPECT_EQ(state_.action(), bn::ConnectKind::Rdp);
  EXPECT_EQ(witness_.focusWidget(), &field()) << "Tab never moves the focus away";

  // Strg+3 connects with RDP whatever the chip shows; Return uses the chip.
  QTest::keyClick(&field(), Qt::Key_Tab); // Web
  QTest::keyClick(&field(), Qt::Key_3, Qt::ControlModifier);
  QTest::keyClick(&field(), Qt::Key_Return);
  // Connects in call order: Strg+3 first with RDP, then Return with the chip's Web.
  EXPECT_EQ(connects(), (std::vector<std::string>{"hs/3 rdp", "hs/3 web"}));
}

TEST_F(QuickConnect, TheListItsHeightAndTheEmptyCard) {
  std::vector<bn::Device> devices;
  for (int i = 1; i <= 7; ++i) devices.push_back(makeDevice("hs/" + std::to_string(i), "host" + std::to_string(i)));
  model().setSnapshot(makeSnapshot(devices));
  QTest::keyClicks(&field(), "host");
  EXPECT_EQ(view().rowKeys().size(), 7u);
  // The list height is 12 plus 50 per row, capped at 320. Seven rows would need 362, and six give
  // 312.
  EXPECT_EQ(view().resultList()->height(), 320);
  QTest::keyClick(&field(), Qt::Key_Backspace);
  QTest::keyClicks(&field(), "t6"); // "host6" … and "host" in no other name
  // The snapshot shrinks to host1 to host6 before the text is typed again.
  model().setSnapshot(makeSnapshot({devices.begin(), devices.begin() + 6}));
  field().clear();
  QTest::keyClicks(&field(), "host");
  EXPECT_EQ(view().rowKeys().size(), 6u);
  EXPECT_EQ(view().resultList()->height(), 312);

  // Nothing for a text: the message; nothing for an empty field: no message.
  QTest::keyClicks(&field(), "zz");
  EXPECT_TRUE(view().resultList()->isHidden());
  EXPECT_FALSE(view().noResultLabel()->isHidden());
  drainEvents();
  const int text_height = view().noResultLabel()->fontMetrics().height();
  // At least 18 pixels of room above and below the message text.
  EXPECT_GE(view().noResultLabel()->height(), text_height + 2 * 18) << "room around the message";
  // With no snapshot and an empty field, neither the list nor the message is shown.
  model().setSnapshot(std::nullopt);
  field().clear();
  EXPECT_TRUE(view().resultList()->isHidden());
  EXPECT_TRUE(view().noResultLabel()->isHidden());
  // A text of spaces counts as empty for the ranking, but not for the message.
  QTest::keyClicks(&field(), "  ");
  EXPECT_FALSE(view().noResultLabel()->isHidden());
}

TEST_F(QuickConnect, RowsShowStarSubtitleAndServerWithTwoServers) {
  bn::Snapshot snapshot = *model().snapshot();
  // devices[1] is kasse-1 (hs/2), in SetUp's order.
  snapshot.devices[1].meta.favorite = true;
  snapshot.servers = {makeServerState("hs", "Büro")};
  model().setSnapshot(snapshot);
  QuickRow* row = view().row("hs/2");
  ASSERT_NE(row, nullptr);
  EXPECT_TRUE(row->showsStar());
  EXPECT_FALSE(view().row("hs/3")->showsStar());
  EXPECT_EQ(row->subtitle(), QStringLiteral("100.64.0.2 · alice"));
  // With one server the row shows no server name. Adding a second server below makes it show
  // "Büro".
  EXPECT_EQ(row->serverName(), QString());
  snapshot.servers.push_back(makeServerState("lab", "Labor"));
  model().setSnapshot(snapshot);
  // The same row object survives setSnapshot, so the `row` pointer stays valid.
  EXPECT_EQ(view().row("hs/2"), row) << "kept across a refresh";
  EXPECT_EQ(row->serverName(), QStringLiteral("Büro"));
  // Without text, the favourite comes first and the rest follow by name: drucker before kasse-2.
  EXPECT_EQ(view().rowKeys(), (Keys{"hs/2", "hs/4", "hs/3"})) << "the favourite first";
}

TEST_F(QuickConnect, AClickConnectsThatRowsDeviceWithTheChosenAction) {
  view();
  // One Tab steps from the settings' SSH to VNC.
  QTest::keyClick(&field(), Qt::Key_Tab); // VNC from the settings' SSH
  // (60, 10) is a point inside the row. The click uses the chosen VNC, not kasse-2's own RDP
  // default.
  QTest::mouseClick(view().row("hs/3"), Qt::LeftButton, {}, QPoint(60, 10));
  EXPECT_EQ(closes_, 1);
  EXPECT_EQ(connects(), (std::vector<std::string>{"hs/3 vnc"}));
  EXPECT_EQ(recents::list(), (Keys{"hs/3"}));
  // At the next show the most recent device ranks first.
  state_.reset();
  EXPECT_EQ(view().rowKeys().front(), "hs/3");
}

TEST_F(QuickConnect, WithoutACoreReturnOnlyCloses) {
  auto bare = makeModelWithoutCore("kaputt");
  // The bare model takes the fixture model's snapshot, so rows exist, but it has no core.
  bare->setSnapshot(*model().snapshot());
  QuickConnectState state;
  int closes = 0;
  QuickConnectView orphan(*bare, state, [&closes] { ++closes; }, false);
  QTest::keyClick(orphan.searchField(), Qt::Key_Return);
  EXPECT_EQ(closes, 1);
  // No connect reaches the FakeCore, which belongs to the fixture's model.
  EXPECT_TRUE(core().connects.empty());
}

TEST_F(QuickConnect, TheControllerShowsAFreshPanelAndHidesItWhenItLosesTheKeyboard) {
  model(); // the model is the process's one before the panel is made
  QuickConnectController& quick = QuickConnectController::shared();
  quick.show(QStringLiteral("kasse"));
  drainEvents();
  QWidget* panel = quick.panel();
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->isVisible());
  // A show builds the panel on first use, fills the field with the given text and asks the core
  // for one refresh with the "noapi" argument.
  EXPECT_EQ(panel->windowTitle(), QStringLiteral("Schnellverbindung"));
  EXPECT_TRUE(panel->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(quick.state().query(), QStringLiteral("kasse"));
  auto* view = static_cast<QuickConnectPanel*>(panel)->view();
  EXPECT_EQ(view->searchField()->text(), QStringLiteral("kasse"));
  EXPECT_EQ(core().refreshes.size(), 1u);
  EXPECT_EQ(core().refreshes.front().args, (std::vector<std::string>{"noapi"}));
  // Already the first show puts it on its screen at its place: centred,
  // 28 % down the free area (the card inside the frame's shadow room
  // when windows cannot be see-through).
  const QRect frame = panelGeometry(QGuiApplication::primaryScreen()->availableGeometry());
  // Without a compositor the card sits inside the frame's shadow room, so the panel's position is
  // offset by kShadowRoom on both axes.
  const int inset = hasCompositor() ? 0 : QuickCard::kShadowRoom;
  EXPECT_EQ(panel->screen(), QGuiApplication::primaryScreen());
  EXPECT_EQ(panel->pos(), frame.topLeft() + QPoint(inset, inset));

  // Hidden with a text, a chosen action and a selection; the next show starts afresh.
  QTest::keyClick(view->searchField(), Qt::Key_Down);
  // Down sets an explicit selection and Tab a chosen action, so the reset at the next show can be
  // checked for both.
  QTest::keyClick(view->searchField(), Qt::Key_Tab);
  panel->hide();
  const auto generation = quick.state().generation();
  quick.show();
  EXPECT_EQ(quick.panel(), panel) << "the same panel again";
  EXPECT_EQ(quick.state().query(), QString());
  EXPECT_EQ(quick.state().selected(), std::nullopt);
  EXPECT_EQ(quick.state().action(), std::nullopt);
  // Each show advances the generation by exactly one.
  EXPECT_EQ(quick.state().generation(), generation + 1);
  EXPECT_EQ(view->searchField()->text(), QString());

  // A deactivation before the panel was ever active is ignored; after it, it hides the panel.
  QEvent deactivate(QEvent::WindowDeactivate);
  // The panel has not been activated yet, so this deactivation leaves it visible. Only an
  // activation followed by a deactivation hides it.
  QCoreApplication::sendEvent(panel, &deactivate);
  EXPECT_TRUE(panel->isVisible());
  QEvent activate(QEvent::WindowActivate);
  QCoreApplication::sendEvent(panel, &activate);
  QCoreApplication::sendEvent(panel, &deactivate);
  EXPECT_FALSE(panel->isVisible());
}

} // namespace
} // namespace tdw::app::testing
