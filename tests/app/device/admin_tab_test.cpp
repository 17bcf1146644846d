// The administration tab on a fake core: enabled states, texts sent to the
// server, dialogs, busy counting, routes switched in quick succession, and
// an operation that outlives its tab.

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QTest>

#include "device/admin_rules.h"
#include "device/admin_tab.h"
#include "support/model_fixture.h"

namespace tdw::app {
namespace {

using testing::drainEvents;
using testing::makeDevice;
using testing::makeSnapshot;

// trimmedName strips ordinary spaces and tabs as well as Unicode ones such as the no-break and em
// space, but a trailing newline stays. splitTags splits on commas and on runs of spaces, drops
// empty pieces, keeps a tab inside a tag and keeps duplicates. routesWith removes one route or
// appends it at the end, keeping the rest in order. routeLabel marks both IPv4 and IPv6 default
// routes as exit nodes.
TEST(AdminRules, NameTrimTagSplitRoutesAndLabels) {
  EXPECT_EQ(admin_rules::trimmedName(QString::fromUtf8(" \t\u00a0neu \u2003")), "neu");
  EXPECT_EQ(admin_rules::trimmedName("neu\n"), "neu\n");
  EXPECT_EQ(admin_rules::splitTags("web,,db  tag:x"), (std::vector<std::string>{"web", "db", "tag:x"}));
  EXPECT_EQ(admin_rules::splitTags("a\tb,a"), (std::vector<std::string>{"a\tb", "a"}));
  EXPECT_TRUE(admin_rules::splitTags(" , ").empty());
  EXPECT_EQ(admin_rules::routesWith({"192.168.1.0/24", "10.0.0.0/24"}, "10.0.0.0/24", false),
            std::vector<std::string>{"192.168.1.0/24"});
  EXPECT_EQ(admin_rules::routesWith({"192.168.1.0/24"}, "10.0.0.0/24", true),
            (std::vector<std::string>{"192.168.1.0/24", "10.0.0.0/24"}));
  EXPECT_EQ(admin_rules::routeLabel("0.0.0.0/0"), "0.0.0.0/0 (Exit-Node)");
  EXPECT_EQ(admin_rules::routeLabel("::/0"), "::/0 (Exit-Node)");
  EXPECT_EQ(admin_rules::routeLabel("10.0.0.0/24"), "10.0.0.0/24");
}

// The fixture device hs/7 has a given name and two tags. It is placed in the model's snapshot
// before any tab is built.
class Admin : public testing::ModelTest {
 protected:
  Admin() {
    device_ = makeDevice("hs/7", "box");
    device_.given_name = "box";
    device_.tags = {"tag:web", "tag:db"};
    model().setSnapshot(makeSnapshot({device_}));
  }
  // Completes the follow-up refresh with the given devices.
  void refreshWith(std::vector<bn::Device> devices) {
    ASSERT_FALSE(core().refreshes.empty());
    EXPECT_EQ(core().refreshes.front().args, std::vector<std::string>{"api"});
    core().refreshes.take().succeed(makeSnapshot(std::move(devices)));
    drainEvents();
  }
  // Finds a dialog button by its label, or returns null if there is none.
  static QAbstractButton* dialogButton(QMessageBox& box, const QString& text) {
    for (QAbstractButton* b : box.buttons()) {
      if (b->text() == text) return b;
    }
    return nullptr;
  }
  bn::Device device_;
};

// Each button is enabled when its field differs from the device's current value, compared before
// trimming; a blank name stays disabled. An empty tag field differs from the two tags, so it
// enables the tags button. The last step shows that rename with "box " trims to the current name
// and sends nothing.
TEST_F(Admin, RenameAndSetTagsAreEnabledOnlyForARealChange) {
  struct Case {
    const char* name;
    const char* tags;
    bool rename;
    bool set_tags;
  };
  const Case cases[] = {
      {"box", "tag:web, tag:db", false, false},
      {"   ", "tag:web, tag:db", false, false},
      {"box ", "", true, true}, // untrimmed differs: enabled, yet does nothing
      {"neu", "web", true, true},
  };
  AdminTab tab(model(), device_);
  EXPECT_EQ(tab.nameField()->text(), "box");
  EXPECT_EQ(tab.tagsField()->text(), "tag:web, tag:db");
  EXPECT_EQ(tab.tagsField()->placeholderText(), "tag:server");
  for (const Case& c : cases) {
    tab.nameField()->setText(c.name);
    tab.tagsField()->setText(c.tags);
    EXPECT_EQ(tab.renameButton()->isEnabled(), c.rename) << c.name;
    EXPECT_EQ(tab.tagsButton()->isEnabled(), c.set_tags) << c.tags;
  }
  tab.nameField()->setText("box ");
  tab.rename();
  EXPECT_TRUE(core().hs_node_renames.empty());
  EXPECT_FALSE(model().toast());
}

// Return in the name field runs rename just as the button does. While the call runs, the tab
// counts as busy and the button is off. It stays busy past the toast until the follow-up refresh
// ends.
TEST_F(Admin, RenameSendsTheTrimmedNameThenToastsAndRefreshes) {
  AdminTab tab(model(), device_);
  tab.show();
  tab.nameField()->setText("  werkbank\t");
  QTest::keyClick(tab.nameField(), Qt::Key_Return);
  ASSERT_EQ(core().hs_node_renames.size(), 1u);
  EXPECT_EQ(core().hs_node_renames.front().args, (std::vector<std::string>{"hs", "7", "werkbank"}));
  EXPECT_TRUE(tab.busy());
  EXPECT_FALSE(tab.renameButton()->isEnabled());

  core().hs_node_renames.take().succeed();
  drainEvents();
  EXPECT_EQ(model().toast()->message, "Umbenannt in werkbank");
  EXPECT_TRUE(tab.busy()); // until the refresh has finished
  refreshWith({device_});
  EXPECT_FALSE(tab.busy());
  EXPECT_EQ(tab.nameField()->text(), "  werkbank\t"); // the fields keep what they hold
}

// Blank pieces are dropped and the tags reach the core joined by commas. Clearing the field sends
// an empty list.
TEST_F(Admin, TagsAreSplitAndAnEmptyListClearsThem) {
  AdminTab tab(model(), device_);
  tab.tagsField()->setText("web,,db  prod");
  tab.tagsButton()->click();
  EXPECT_EQ(core().hs_tag_changes.take().args, (std::vector<std::string>{"hs", "7", "web,db,prod"}));
  drainEvents();

  tab.tagsField()->clear();
  // The first change was taken but never completed, so the tab may still be busy and have the
  // button off; either state is accepted.
  EXPECT_TRUE(tab.tagsButton()->isEnabled() || tab.busy());
  tab.saveTags();
  auto call = core().hs_tag_changes.take();
  EXPECT_EQ(call.args, (std::vector<std::string>{"hs", "7", ""}));
  call.succeed();
  drainEvents();
  EXPECT_EQ(model().toast()->message, "Tags gesetzt");
}

// Busy counts running operations, three here: the expiry, the rename and the tags. A failed
// operation shows the core's message and skips its refresh. The tab goes idle only after the
// rename's own refresh, the last to end.
TEST_F(Admin, ReturnActsWhileBusyAndTheBusyStateCountsOperations) {
  AdminTab tab(model(), device_);
  tab.show();
  tab.disableExpiry();
  EXPECT_TRUE(tab.busy());

  // The buttons wait while an operation runs; Return in either field does not.
  tab.nameField()->setText("neu");
  tab.tagsField()->setText("web");
  EXPECT_FALSE(tab.renameButton()->isEnabled());
  EXPECT_FALSE(tab.tagsButton()->isEnabled());
  QTest::keyClick(tab.nameField(), Qt::Key_Return);
  ASSERT_EQ(core().hs_node_renames.size(), 1u);
  EXPECT_EQ(core().hs_node_renames.front().args, (std::vector<std::string>{"hs", "7", "neu"}));
  QTest::keyClick(tab.tagsField(), Qt::Key_Return);
  ASSERT_EQ(core().hs_tag_changes.size(), 1u);

  core().hs_expiry_disables.take().fail(bn::CoreError(bn::ErrorKind::Unauthorized, "API-Key ungültig oder abgelaufen (401)"));
  drainEvents();
  EXPECT_EQ(model().toast()->message, "API-Key ungültig oder abgelaufen (401)");
  EXPECT_TRUE(core().refreshes.empty()); // no refresh after a failure
  EXPECT_TRUE(tab.busy());               // the rename and the tags are still under way

  core().hs_tag_changes.take().succeed();
  drainEvents();
  refreshWith({device_});
  EXPECT_TRUE(tab.busy()); // the rename still runs
  core().hs_node_renames.take().succeed();
  drainEvents();
  EXPECT_EQ(model().toast()->message, "Umbenannt in neu");
  refreshWith({device_});
  EXPECT_FALSE(tab.busy());
  EXPECT_TRUE(tab.renameButton()->isEnabled());
}

TEST_F(Admin, RoutesSectionLabelsAndTogglesFollowTheDevice) {
  AdminTab without(model(), device_);
  EXPECT_EQ(without.routesSection(), nullptr);

  device_.available_routes = {"10.0.0.0/24", "0.0.0.0/0", "::/0"};
  device_.approved_routes = {"192.168.1.0/24", "10.0.0.0/24"};
  AdminTab tab(model(), device_);
  ASSERT_NE(tab.routesSection(), nullptr);
  EXPECT_EQ(tab.routeToggle("0.0.0.0/0")->text(), "0.0.0.0/0 (Exit-Node)");
  EXPECT_TRUE(tab.routeToggle("10.0.0.0/24")->isChecked());
  EXPECT_FALSE(tab.routeToggle("::/0")->isChecked());
  EXPECT_EQ(tab.routeToggle("192.168.1.0/24"), nullptr); // approved but not announced

  tab.routeToggle("10.0.0.0/24")->click();
  EXPECT_EQ(core().hs_route_approvals.front().args, (std::vector<std::string>{"hs", "7", "192.168.1.0/24"}));
  core().hs_route_approvals.take().succeed();
  drainEvents();
  EXPECT_EQ(model().toast()->message, "Route 10.0.0.0/24 entzogen");
}

// The second switch starts from the first one's pending result, not from the device, so its call
// sends both routes joined by a comma.
TEST_F(Admin, QuickRouteSwitchesBuildOnEachOtherUntilTheRefreshShowsTheServer) {
  device_.available_routes = {"10.0.0.0/24", "10.0.1.0/24"};
  AdminTab tab(model(), device_);
  tab.show();
  tab.routeToggle("10.0.0.0/24")->click();
  tab.routeToggle("10.0.1.0/24")->click(); // before the first one's refresh
  ASSERT_EQ(core().hs_route_approvals.size(), 2u);
  // The first call is discarded unanswered so the second one can be inspected.
  core().hs_route_approvals.take();
  EXPECT_EQ(core().hs_route_approvals.front().args, (std::vector<std::string>{"hs", "7", "10.0.0.0/24,10.0.1.0/24"}));
  EXPECT_TRUE(tab.routeToggle("10.0.0.0/24")->isChecked());
  EXPECT_TRUE(tab.routeToggle("10.0.1.0/24")->isChecked());

  // An unrelated snapshot without the routes does not undo the switches.
  model().setSnapshot(makeSnapshot({device_}));
  tab.setDevice(device_);
  EXPECT_TRUE(tab.routeToggle("10.0.0.0/24")->isChecked());
}

// An operation that ends while the model is already refreshing gets its own "api" refresh. That
// refresh is sent after the running one completes; it is neither merged with it nor skipped.
TEST_F(Admin, ARefreshRunningWhenTheOperationEndsIsWaitedForNotDropped) {
  AdminTab tab(model(), device_);
  model().refresh(false); // the refresh loop is busy
  ASSERT_EQ(core().refreshes.size(), 1u);
  tab.disableExpiry();
  core().hs_expiry_disables.take().succeed();
  drainEvents();
  EXPECT_EQ(core().refreshes.size(), 1u); // still the loop's
  core().refreshes.take().succeed(makeSnapshot({device_}));
  drainEvents();
  ASSERT_EQ(core().refreshes.size(), 1u);
  EXPECT_EQ(core().refreshes.front().args, std::vector<std::string>{"api"});
}

// Without an expiry the label says the key never expires and the disable button is hidden. An
// expired key gets a label starting "abgelaufen " and shows the button. isVisibleTo is checked
// against the tab because the tab itself is never shown.
TEST_F(Admin, KeyRowAndExpiryButton) {
  AdminTab no_expiry(model(), device_);
  EXPECT_EQ(no_expiry.keyLabel()->text(), "läuft nicht ab");
  EXPECT_FALSE(no_expiry.disableExpiryButton()->isVisibleTo(&no_expiry));

  device_.expiry = 1'700'000'000;
  device_.expired = true;
  AdminTab expired(model(), device_);
  EXPECT_TRUE(expired.keyLabel()->text().startsWith("abgelaufen "));
  EXPECT_TRUE(expired.disableExpiryButton()->isVisibleTo(&expired));
  expired.disableExpiryButton()->click();
  core().hs_expiry_disables.take().succeed();
  drainEvents();
  EXPECT_EQ(model().toast()->message, "Schlüsselablauf deaktiviert");
}

// Both confirmations quote the device name. Cancel on the deletion dialog sends nothing. The
// logout button is found by its label through dialogButton.
TEST_F(Admin, ConfirmationsNameTheDeviceAndCancellingSendsNothing) {
  device_.name = "Werkbank";
  AdminTab tab(model(), device_);
  tab.show();
  tab.deleteButton()->click();
  QMessageBox* box = tab.confirmation();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text(), "„Werkbank“ wirklich aus Headscale löschen?");
  EXPECT_EQ(box->informativeText(), "Das Gerät muss danach neu registriert werden.");
  box->button(QMessageBox::Cancel)->click();
  drainEvents();
  EXPECT_TRUE(core().hs_node_deletions.empty());

  tab.expireButton()->click();
  box = tab.confirmation();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text(), "Schlüssel von „Werkbank“ sofort ablaufen lassen?");
  EXPECT_EQ(box->informativeText(), "Das Gerät verliert die Verbindung und muss sich neu anmelden.");
  dialogButton(*box, "Abmelden")->click();
  drainEvents();
  ASSERT_EQ(core().hs_node_expiries.size(), 1u);
  core().hs_node_expiries.take().succeed();
  drainEvents();
  EXPECT_EQ(model().toast()->message, "Werkbank abgemeldet");
}

// The tab is destroyed while the deletion is still under way, yet the success toast still appears.
// The refresh still runs and removes the node from the snapshot.
TEST_F(Admin, AnOperationOutlivesItsTab) {
  device_.name = "Werkbank";
  auto tab = std::make_unique<AdminTab>(model(), device_);
  tab->show();
  tab->deleteButton()->click();
  dialogButton(*tab->confirmation(), "Löschen")->click();
  drainEvents();
  tab.reset(); // another device selected
  ASSERT_EQ(core().hs_node_deletions.size(), 1u);
  core().hs_node_deletions.take().succeed();
  drainEvents();
  EXPECT_EQ(model().toast()->message, "Werkbank gelöscht");
  refreshWith({}); // the node is gone
  EXPECT_TRUE(model().snapshot()->devices.empty());
}

// The model is created without a core, given only an error text. Rename then does nothing: the tab
// is not busy afterwards and no toast appears.
TEST(AdminWithoutCore, OnlyTogglesBusy) {
  auto model = AppModel::create(AppModel::Parts{nullptr, "kaputt", nullptr, nullptr});
  bn::Device d = makeDevice("hs/7", "box");
  AdminTab tab(*model, d);
  tab.nameField()->setText("neu");
  tab.rename();
  EXPECT_FALSE(tab.busy());
  EXPECT_FALSE(model->toast());
}

} // namespace
} // namespace tdw::app
