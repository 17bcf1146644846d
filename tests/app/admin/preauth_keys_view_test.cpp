// The pre-auth keys page over the fake core: which keys show and how, the
// empty state, the context menu (no copy entries for masked keys), copying,
// expiring and deleting.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

#include "admin/add_device_sheet.h"
#include "admin/preauth_keys_view.h"
#include "admin_fixture.h"
#include "model/colors.h"
#include "model/fmt.h"
#include "model/qt_text.h"

namespace tdw::app::testing {
namespace {

// Exercises PreAuthKeysView over the fake core with the five keys from sampleKeys(), built by
// preauthKey() and given to the page's first listing by loaded(); entriesFor() fills a context
// menu for the given ids and returns its entries. By default the table hides expired keys and
// single-use keys that were used, so three of the five rows show. Showing expired keys refilters
// without a new request. Menu actions queue a request on the fake core, and the tests answer it
// and then the reload it triggers. kExpiry is the only expiry set, on the fresh key.
constexpr bn::Time kExpiry = 1'800'086'400;

// Only id, key and the three flags are set; owner, tags, expiry and ephemeral keep their defaults
// unless the caller sets them.
bn::HsPreAuthKey preauthKey(std::uint64_t id, const std::string& key, bool reusable, bool used, bool expired) {
  bn::HsPreAuthKey k;
  k.id = id;
  k.key = key;
  k.reusable = reusable;
  k.used = used;
  k.expired = expired;
  return k;
}

// Fresh, single-use; reusable, used, ephemeral, without owner or expiry;
// used up; expired; and one listed masked by a newer server.
std::vector<bn::HsPreAuthKey> sampleKeys() {
  // At seventeen characters this key is shortened to its first ten and last four with an ellipsis,
  // while the sixteen-character key 2 shows whole.
  bn::HsPreAuthKey fresh = preauthKey(1, "0123456789abcdefg", false, false, false);
  // The owner name carries markup, and the expected row shows it literally.
  fresh.user = "<i>kanzlei</i>";
  fresh.user_id = 3;
  fresh.acl_tags = {"tag:a", "tag:b"};
  fresh.expiration = kExpiry;
  bn::HsPreAuthKey shared = preauthKey(2, "0123456789abcdef", true, true, false);
  shared.ephemeral = true;
  return {fresh, shared, preauthKey(3, "used-up-key-0000000", false, true, false),
          preauthKey(4, "expired-key-0000000", true, false, true),
          preauthKey(5, "hskey-auth-Ab3dE6gH9jKl-***", false, false, false)};
}

class PreAuthKeysViewTest : public AdminPageTest {
 protected:
  PreAuthKeysView& loaded(std::vector<bn::HsPreAuthKey> keys = sampleKeys()) {
    PreAuthKeysView& page = showPage<PreAuthKeysView>();
    core().hs_preauth_key_lists.take().succeed(std::move(keys));
    drainEvents();
    return page;
  }
  std::vector<std::string> entriesFor(PreAuthKeysView& page, std::vector<std::uint64_t> ids) {
    QMenu menu;
    page.fillContextMenu(menu, ids);
    return menuEntries(menu);
  }
};

TEST_F(PreAuthKeysViewTest, HidesExpiredAndUsedUpKeysUnlessAskedAndShowsEachKeysCells) {
  PreAuthKeysView& page = loaded();
  const std::string expiry = fmt::dateTime(kExpiry).toStdString();
  EXPECT_EQ(tableRows(*page.table()),
            (std::vector<std::string>{
                "0123456789…defg | <i>kanzlei</i> | tag:a, tag:b | einmalig | aktiv | " + expiry,
                "0123456789abcdef | – |  | mehrfach, flüchtig | aktiv, benutzt | –",
                "hskey-auth…-*** | – |  | einmalig | aktiv | –"}));
  // Column 4 is the status, and an active key is drawn in colors::online().
  EXPECT_EQ(page.table()->topLevelItem(1)->foreground(4).color(), colors::online());

  // The toggle inserts keys 3 and 4 in listing order, and the expired key 4 loses the online
  // colour.
  toolAction(page, QStringLiteral("Abgelaufene zeigen"))->trigger();
  ASSERT_EQ(page.table()->topLevelItemCount(), 5);
  EXPECT_EQ(cell(*page.table(), 2, 4), QStringLiteral("benutzt"));
  EXPECT_EQ(cell(*page.table(), 3, 4), QStringLiteral("abgelaufen"));
  EXPECT_NE(page.table()->topLevelItem(3)->foreground(4).color(), colors::online());
  EXPECT_EQ(core().hs_preauth_key_lists.size(), 0u) << "the toggle never reloads";
}

TEST_F(PreAuthKeysViewTest, ShowsProgressThenTheEmptyStateWhenNoKeyIsListed) {
  PreAuthKeysView& page = showPage<PreAuthKeysView>();
  EXPECT_TRUE(page.isLoading());
  EXPECT_FALSE(page.isEmptyStateShown());
  core().hs_preauth_key_lists.take().succeed({preauthKey(3, "used", false, true, false),
                                              preauthKey(4, "old", false, false, true)});
  drainEvents();
  EXPECT_FALSE(page.isLoading());
  EXPECT_TRUE(page.isEmptyStateShown());
  EXPECT_EQ(page.table()->topLevelItemCount(), 0);
  page.setShowExpired(true);
  EXPECT_FALSE(page.isEmptyStateShown());
  EXPECT_EQ(page.table()->topLevelItemCount(), 2);

  page.setShowExpired(false);
  for (QPushButton* button : page.findChildren<QPushButton*>()) {
    if (button->text() == QStringLiteral("Gerät hinzufügen …")) button->click();
  }
  EXPECT_TRUE(page.addDeviceSheet());
}

TEST_F(PreAuthKeysViewTest, ContextMenuLooksUpAllKeysAndLeavesOutCopyingForMaskedKeys) {
  PreAuthKeysView& page = loaded();
  const std::vector<std::string> full = {"Key kopieren", "Installationsbefehl kopieren (Linux)", "--",
                                         "Ablaufen lassen", "Löschen"};
  EXPECT_EQ(entriesFor(page, {1}), full);
  // Keys are looked up among all listed keys, not only the visible rows.
  EXPECT_EQ(entriesFor(page, {3}), full) << "a hidden key still has its entries";
  // For the already expired key 4, the expire entry carries the "(aus)" mark.
  EXPECT_EQ(entriesFor(page, {4}), (std::vector<std::string>{"Key kopieren", "Installationsbefehl kopieren (Linux)",
                                                             "--", "Ablaufen lassen (aus)", "Löschen"}));
  // Masked key 5 gets neither copy entries nor the separator.
  EXPECT_EQ(entriesFor(page, {5}), (std::vector<std::string>{"Ablaufen lassen", "Löschen"}));
  EXPECT_TRUE(entriesFor(page, {}).empty());
  // An id missing from the listing yields no entries.
  EXPECT_TRUE(entriesFor(page, {42}).empty());
}

TEST_F(PreAuthKeysViewTest, CopiesTheKeyOrItsLinuxCommandAndIgnoresAFailureToBuildIt) {
  core().join_commands_value.linux = "curl … | sh && sudo tailscale up --authkey=0123456789abcdefg";
  PreAuthKeysView& page = loaded();
  QMenu menu;
  page.fillContextMenu(menu, {1});
  menuAction(menu, QStringLiteral("Key kopieren"))->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("0123456789abcdefg"));
  EXPECT_EQ(toastText(model()), "Auth-Key kopiert");
  menuAction(menu, QStringLiteral("Installationsbefehl kopieren (Linux)"))->trigger();
  // Copying the command asks the core for join commands for server hs and this key, then copies
  // the linux one.
  EXPECT_EQ(core().log.back(), "join_commands hs 0123456789abcdefg");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), qs(core().join_commands_value.linux));
  EXPECT_EQ(toastText(model()), "Befehl kopiert");

  QGuiApplication::clipboard()->setText(QStringLiteral("vorher"));
  model().showToast("vorher", false);
  // With join_commands failing, both the clipboard and the toast keep what they held before.
  core().failures.emplace("join_commands", bn::CoreError(bn::ErrorKind::NotFound, "Nicht gefunden: Server hs"));
  menuAction(menu, QStringLiteral("Installationsbefehl kopieren (Linux)"))->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("vorher"));
  EXPECT_EQ(toastText(model()), "vorher");
}

TEST_F(PreAuthKeysViewTest, ExpiringAndDeletingReportThenReloadAndFailuresOnlyReport) {
  PreAuthKeysView& page = loaded();
  const struct {
    const char* entry;
    // A pointer to the FakeCore queue member lets one loop drive both actions.
    PendingQueue<void> FakeCore::*queue;
    const char* done;
  } actions[] = {
      {"Ablaufen lassen", &FakeCore::hs_preauth_key_expiries, "Key abgelaufen"},
      {"Löschen", &FakeCore::hs_preauth_key_deletions, "Key gelöscht"},
  };
  for (const auto& a : actions) {
    SCOPED_TRACE(a.entry);
    QMenu menu;
    page.fillContextMenu(menu, {2});
    menuAction(menu, QString::fromUtf8(a.entry))->trigger();
    auto& queue = core().*a.queue;
    ASSERT_EQ(queue.size(), 1u);
    // The request carries the server id and the key id as text.
    EXPECT_EQ(queue.front().args, (std::vector<std::string>{"hs", "2"}));
    queue.take().succeed();
    drainEvents();
    EXPECT_EQ(toastText(model()), a.done);
    ASSERT_EQ(core().hs_preauth_key_lists.size(), 1u);
    // Answering the reload empties its queue, so the failure path below can show that no reload
    // follows.
    core().hs_preauth_key_lists.take().succeed(sampleKeys());
    drainEvents();

    menuAction(menu, QString::fromUtf8(a.entry))->trigger();
    queue.take().fail(unauthorized());
    drainEvents();
    EXPECT_EQ(toastText(model()), "API-Key ungültig oder abgelaufen (401)");
    EXPECT_TRUE(core().hs_preauth_key_lists.empty());
  }
}

TEST_F(PreAuthKeysViewTest, AFailedLoadKeepsTheRows) {
  PreAuthKeysView& page = loaded();
  toolAction(page, QStringLiteral("Neu laden"))->trigger();
  core().hs_preauth_key_lists.take().fail(networkDown());
  drainEvents();
  EXPECT_EQ(toastText(model()), networkDown().message());
  EXPECT_FALSE(page.isLoading());
  // The three rows from the first load survive the failed reload.
  EXPECT_EQ(page.table()->topLevelItemCount(), 3);
}

} // namespace
} // namespace tdw::app::testing
