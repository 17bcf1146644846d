// The ACL policy page over the fake core: unsaved changes, the status row,
// checking, storing after a confirmation with a check first, and reloading
// over unsaved edits only after asking.

#include <gtest/gtest.h>

#include <QTest>

#include "admin/policy_view.h"
#include "admin_fixture.h"
#include "kit/style.h"
#include "model/fmt.h"
#include "model/qt_text.h"

namespace tdw::app::testing {
namespace {

// Exercises PolicyView over the fake core. loaded() shows the page and answers its first read with
// kPolicy and a change time (or none), and edit() replaces the editor text. Saving runs a check
// before the write, so the tests answer the check queue, then the write queue, and then inspect
// the refresh queue, draining events after each answer. Results are read from the status value and
// label, the confirm and discard dialogs, the save action and the model's toast. kPolicy is the
// server's text, and every edit is compared against it character for character.
const std::string kPolicy = "{\n  \"acls\": []\n}\n";

class PolicyViewTest : public AdminPageTest {
 protected:
  // The default time fills the "Zuletzt geändert" label; passing nullopt leaves the label empty.
  PolicyView& loaded(std::optional<bn::Time> updated = 1'799'740'800) {
    PolicyView& page = showPage<PolicyView>();
    core().hs_policy_reads.take().succeed(bn::HsPolicy{kPolicy, updated});
    drainEvents();
    return page;
  }
  void edit(PolicyView& page, const QString& text) { page.editor()->setPlainText(text); }
};

TEST_F(PolicyViewTest, UnsavedChangesAreAnyDifferenceFromTheServersText) {
  PolicyView& page = loaded();
  EXPECT_EQ(page.editor()->toPlainText(), qs(kPolicy));
  EXPECT_EQ(page.statusLabel()->text(), QStringLiteral("Zuletzt geändert ") + fmt::dateTime(1'799'740'800));
  // A trailing space, or two spaces turned into a tab, counts as a change, so the comparison is on
  // exact text; going back to the server's text clears the flag, the save action and the unsaved
  // label together.
  const struct {
    QString text;
    bool unsaved;
  } cases[] = {
      {qs(kPolicy), false},
      {qs(kPolicy) + QStringLiteral(" "), true},
      {qs(kPolicy).replace(QStringLiteral("  "), QStringLiteral("\t")), true},
      {qs(kPolicy), false},
  };
  for (const auto& c : cases) {
    edit(page, c.text);
    EXPECT_EQ(page.hasUnsavedChanges(), c.unsaved);
    EXPECT_EQ(page.saveAction()->isEnabled(), c.unsaved);
    EXPECT_EQ(!page.unsavedLabel()->isHidden(), c.unsaved);
  }
  // Ctrl+S on an unchanged page does nothing.
  QTest::keyClick(page.editor(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_FALSE(page.confirmDialog());
}

TEST_F(PolicyViewTest, CheckReportsInTheStatusRowOnly) {
  // Loaded without an update time, so the status row starts empty.
  PolicyView& page = loaded(std::nullopt);
  EXPECT_EQ(page.statusLabel()->text(), QString()) << "no update time, no status";
  edit(page, QStringLiteral("{"));
  toolAction(page, QStringLiteral("Prüfen"))->trigger();
  ASSERT_EQ(core().hs_policy_checks.size(), 1u);
  // The check sends the server id and the editor text unchanged.
  EXPECT_EQ(core().hs_policy_checks.front().args, (std::vector<std::string>{"hs", "{"}));
  core().hs_policy_checks.take().fail(
      bn::CoreError(bn::ErrorKind::Api, "Headscale-API: 400 – parsing policy: <b>unbalanced</b>"));
  drainEvents();
  EXPECT_EQ(page.status(), (PolicyView::Status{false, QStringLiteral("Headscale-API: 400 – parsing policy: <b>unbalanced</b>")}));
  // The error carries markup, and the label's plain-text format shows it literally instead of
  // rendering it.
  EXPECT_EQ(page.statusLabel()->textFormat(), Qt::PlainText);
  toolAction(page, QStringLiteral("Prüfen"))->trigger();
  core().hs_policy_checks.take().succeed();
  drainEvents();
  EXPECT_EQ(page.status(), (PolicyView::Status{true, QStringLiteral("Policy ist gültig")}));
  EXPECT_FALSE(model().toast());
  EXPECT_TRUE(core().hs_policy_writes.empty());
}

TEST_F(PolicyViewTest, SavingAsksChecksTheTakenTextStoresItAndRefreshes) {
  PolicyView& page = loaded();
  edit(page, QStringLiteral("{ \"neu\": 1 }"));
  QTest::keyClick(page.editor(), Qt::Key_S, Qt::ControlModifier);
  ASSERT_TRUE(page.confirmDialog());
  EXPECT_EQ(page.confirmDialog()->text(), QStringLiteral("Policy auf dem Server speichern?"));
  EXPECT_EQ(page.confirmDialog()->informativeText(),
            QStringLiteral("Fehlerhafte Regeln können Verbindungen sofort unterbrechen. Die Policy wird vorher geprüft."));
  // Cancelling the confirmation sends nothing and keeps the edits.
  page.confirmDialog()->button(QMessageBox::Cancel)->click();
  drainEvents();
  EXPECT_TRUE(core().hs_policy_checks.empty());
  EXPECT_TRUE(page.hasUnsavedChanges());

  toolAction(page, QStringLiteral("Speichern"))->trigger();
  clickButton(*page.confirmDialog(), QStringLiteral("Speichern"));
  // Editing after confirming does not change the request: the text taken at confirmation is what
  // gets checked and later written.
  edit(page, QStringLiteral("changed meanwhile"));
  ASSERT_EQ(core().hs_policy_checks.size(), 1u);
  EXPECT_EQ(core().hs_policy_checks.front().args.back(), "{ \"neu\": 1 }");
  core().hs_policy_checks.take().succeed();
  drainEvents();
  ASSERT_EQ(core().hs_policy_writes.size(), 1u);
  EXPECT_EQ(core().hs_policy_writes.front().args.back(), "{ \"neu\": 1 }");
  // The write answers with a differently formatted text; the editor adopts it as the new baseline,
  // so nothing counts as unsaved.
  core().hs_policy_writes.take().succeed(bn::HsPolicy{"{\"neu\":1}", 1'800'000'000});
  drainEvents();
  EXPECT_EQ(page.editor()->toPlainText(), QStringLiteral("{\"neu\":1}"));
  EXPECT_FALSE(page.hasUnsavedChanges());
  EXPECT_EQ(page.status(), (PolicyView::Status{true, QStringLiteral("Gespeichert")}));
  ASSERT_EQ(core().refreshes.size(), 1u);
  EXPECT_EQ(core().refreshes.front().args, (std::vector<std::string>{"api"}));
  EXPECT_FALSE(model().toast());
}

TEST_F(PolicyViewTest, ARejectedTextIsNotStoredAndKeepsTheEdits) {
  PolicyView& page = loaded();
  edit(page, QStringLiteral("{"));
  // save() starts the check directly, without the confirmation dialog.
  page.save();
  core().hs_policy_checks.take().fail(bn::CoreError(bn::ErrorKind::Api, "Headscale-API: 400 – bad"));
  drainEvents();
  EXPECT_TRUE(core().hs_policy_writes.empty());
  EXPECT_EQ(page.status(), (PolicyView::Status{false, QStringLiteral("Headscale-API: 400 – bad")}));
  EXPECT_TRUE(page.hasUnsavedChanges());

  page.save();
  core().hs_policy_checks.take().succeed();
  drainEvents();
  // Even after a passed check, a failed write reports in the status row, keeps the edits and
  // queues no refresh.
  core().hs_policy_writes.take().fail(unauthorized());
  drainEvents();
  EXPECT_EQ(page.status(), (PolicyView::Status{false, QStringLiteral("API-Key ungültig oder abgelaufen (401)")}));
  EXPECT_TRUE(page.hasUnsavedChanges());
  EXPECT_TRUE(core().refreshes.empty());
}

TEST_F(PolicyViewTest, AFailedLoadLeavesAnEmptyUnchangedPage) {
  // Showing the page starts a read at once, so it is loading before any answer arrives.
  PolicyView& page = showPage<PolicyView>();
  EXPECT_TRUE(page.isLoading());
  core().hs_policy_reads.take().fail(networkDown());
  drainEvents();
  EXPECT_FALSE(page.isLoading());
  // A failed load reports in the status row, not as a toast, and with no edits the save action
  // stays off.
  EXPECT_EQ(page.status(), (PolicyView::Status{false, qs(networkDown().message())}));
  EXPECT_FALSE(page.saveAction()->isEnabled());
  EXPECT_FALSE(model().toast());
}

// "Neu laden" over unsaved edits asks first; without edits it loads at once.
// After an error the change time is back in the page's secondary colour.
TEST_F(PolicyViewTest, ReloadAsksBeforeDiscardingEdits) {
  PolicyView& page = loaded();
  // A failed check first leaves an error status, so the reload below can show that the status is
  // cleared and the label colour restored.
  toolAction(page, QStringLiteral("Prüfen"))->trigger();
  core().hs_policy_checks.take().fail(bn::CoreError(bn::ErrorKind::Api, "Headscale-API: 400 – bad"));
  drainEvents();
  ASSERT_TRUE(page.status());

  edit(page, QStringLiteral("entwurf"));
  toolAction(page, QStringLiteral("Neu laden"))->trigger();
  ASSERT_TRUE(page.discardDialog());
  EXPECT_EQ(page.discardDialog()->text(), QStringLiteral("Ungespeicherte Änderungen verwerfen?"));
  // The non-destructive Abbrechen is the default button.
  EXPECT_EQ(page.discardDialog()->defaultButton()->text(), QStringLiteral("Abbrechen"));
  clickButton(*page.discardDialog(), QStringLiteral("Abbrechen"));
  drainEvents();
  EXPECT_FALSE(page.discardDialog());
  EXPECT_TRUE(core().hs_policy_reads.empty());
  EXPECT_EQ(page.editor()->toPlainText(), QStringLiteral("entwurf"));

  toolAction(page, QStringLiteral("Neu laden"))->trigger();
  // The read is sent only after Verwerfen is chosen.
  clickButton(*page.discardDialog(), QStringLiteral("Verwerfen"));
  ASSERT_EQ(core().hs_policy_reads.size(), 1u);
  core().hs_policy_reads.take().succeed(bn::HsPolicy{kPolicy, 1'800'000'000});
  drainEvents();
  EXPECT_EQ(page.editor()->toPlainText(), qs(kPolicy));
  EXPECT_FALSE(page.status());
  EXPECT_EQ(page.statusLabel()->text(), QStringLiteral("Zuletzt geändert ") + fmt::dateTime(1'800'000'000));
  EXPECT_EQ(page.statusLabel()->palette().color(QPalette::WindowText), style::secondary(page.palette()));

  toolAction(page, QStringLiteral("Neu laden"))->trigger();
  // Without edits the reload sends its read straight away; the single queued read is that new one,
  // since the previous read was already taken.
  EXPECT_FALSE(page.discardDialog()) << "nothing to discard";
  EXPECT_EQ(core().hs_policy_reads.size(), 1u);
}

} // namespace
} // namespace tdw::app::testing
