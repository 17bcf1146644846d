// Every place of the application that changes one field of a device's
// metadata, against the real core in demo mode: the demonstration devices
// come with an alias, a group, notes and the favourite and notify flags of
// their own, and a change of one field keeps all the others.

#include <gtest/gtest.h>

#include <QMenu>
#include <QSettings>
#include <QTest>
#include <functional>

#include "device/detail_header.h"
#include "device/device_actions_menu.h"
#include "device/device_detail_view.h"
#include "device/notes_tab.h"
#include "main_window/device_commands.h"
#include "model/user_defaults.h"
#include "support/demo_model.h"

namespace tdw::app {
namespace {

using testing::waitUntil;

// Runs each place of the UI that changes one DeviceMeta field against the demo-mode core, then
// compares the whole stored and reloaded metadata with the device's original metadata plus just
// that one change. menu_entry returns the QMenu action whose visible text matches, or nullptr;
// inspect builds a shown DeviceDetailView at a usual size. Each Case pairs an action on the model
// with a lambda that applies the expected edit to a copy of the metadata taken before the action
// runs. SetUp clears QSettings so remembered user defaults from earlier runs start empty.
QAction* menu_entry(const QMenu& menu, const QString& text) {
  for (QAction* a : menu.actions()) {
    if (a->text() == text) return a;
  }
  return nullptr;
}

// The inspector of the device, shown as in the main window.
std::unique_ptr<DeviceDetailView> inspect(AppModel& model, const std::string& key) {
  auto view = std::make_unique<DeviceDetailView>(model, key);
  view->resize(380, 760);
  view->show();
  return view;
}

class DemoMetadata : public testing::DemoModelTest {
 protected:
  void SetUp() override {
    testing::DemoModelTest::SetUp();
    QSettings().clear();
  }
};

TEST_F(DemoMetadata, EachEntryPointChangesOnlyItsField) {
  struct Case {
    const char* what;
    std::string key;
    std::function<void(AppModel&, const std::string&)> act;
    std::function<void(bn::DeviceMeta&)> change;
  };
  const Case cases[] = {
      {"the inspector's star", "kunden/6",
       [](AppModel& model, const std::string& key) {
         auto view = inspect(model, key);
         // The expected change sets favorite to false, so this demo device must start as a
         // favourite and the star clears it.
         view->header()->star()->click();
       },
       [](bn::DeviceMeta& m) { m.favorite = false; }},
      {"the inspector's bell, saved a moment later", "kunden/11",
       [](AppModel& model, const std::string& key) {
         auto view = inspect(model, key);
         view->header()->bell()->click();
         // The bell only edits the draft, so a save is pending right after the click; waitUntil
         // polls until the delayed save ran.
         ASSERT_TRUE(view->savePending());
         ASSERT_TRUE(waitUntil([&] { return !view->savePending(); }));
       },
       [](bn::DeviceMeta& m) { m.notify = false; }},
      {"notes typed in the inspector, saved a moment later", "kunden/3",
       [](AppModel& model, const std::string& key) {
         auto view = inspect(model, key);
         view->chooseTab(InspectorTab::Notes);
         auto* notes = qobject_cast<NotesTab*>(view->tabContent());
         ASSERT_NE(notes, nullptr);
         // Moving to the end makes the typed text append, matching notes += " Neu.".
         notes->notesField()->moveCursor(QTextCursor::End);
         QTest::keyClicks(notes->notesField(), " Neu.");
         ASSERT_TRUE(waitUntil([&] { return !view->savePending(); }));
       },
       [](bn::DeviceMeta& m) { m.notes += " Neu."; }},
      {"an alias typed in the inspector", "kunden/3",
       [](AppModel& model, const std::string& key) {
         auto view = inspect(model, key);
         view->chooseTab(InspectorTab::Notes);
         auto* notes = qobject_cast<NotesTab*>(view->tabContent());
         ASSERT_NE(notes, nullptr);
         // end(false) moves the cursor to the end without selecting, so "!" is appended to the
         // alias.
         notes->aliasField()->end(false);
         QTest::keyClicks(notes->aliasField(), "!");
       }, // the view saves the pending edit when it goes
       [](bn::DeviceMeta& m) { m.alias = *m.alias + "!"; }},
      {"the actions menu's favourite entry", "kunden/11",
       [](AppModel& model, const std::string& key) {
         DeviceActionsMenu menu(model, *model.device(key));
         // Looked up by its visible text; triggering it must clear the favourite, as the expected
         // change says.
         QAction* star = menu_entry(menu, QStringLiteral("Aus Favoriten entfernen"));
         ASSERT_NE(star, nullptr);
         star->trigger();
       },
       [](bn::DeviceMeta& m) { m.favorite = false; }},
      {"the device menu's favourite command", "kunden/6",
       [](AppModel& model, const std::string& key) {
         QMenu menu;
         DeviceCommands commands(model, menu);
         // The command acts on the current selection, so it is set before triggering; the expected
         // change flips favorite whatever it was.
         model.setSelection(key);
         commands.favoriteAction()->trigger();
       },
       [](bn::DeviceMeta& m) { m.favorite = !m.favorite; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bn::Device* before = model().device(c.key);
    ASSERT_NE(before, nullptr);
    bn::DeviceMeta expected = before->meta;
    // The alias is needed below, where the device's shown name must equal it.
    ASSERT_TRUE(expected.alias.has_value()) << "a device with demonstration metadata";
    // Applied to the copy taken before acting, so the expectation does not depend on what the
    // action wrote.
    c.change(expected);

    c.act(model(), c.key);

    // The core already holds the result when act returns, whether saved at once, after waitUntil
    // or when the view was destroyed.
    EXPECT_EQ(core().device_meta(c.key), expected);
    // Reloading the snapshot checks that the model sees the same metadata and shows the alias as
    // the name.
    refreshAndWait();
    const bn::Device* after = model().device(c.key);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->meta, expected);
    EXPECT_EQ(after->name, *expected.alias);
    // A toast is allowed, only not an error one.
    EXPECT_FALSE(model().toast() && model().toast()->is_error);
  }
}

} // namespace
} // namespace tdw::app
