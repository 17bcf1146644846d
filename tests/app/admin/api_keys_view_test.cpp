// The API keys page over the fake core: the table, creating a key with the
// chosen lifetime, the one-time box, adopting the key for this server, and
// expiring a key.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

#include "admin/api_keys_view.h"
#include "admin/copy_box.h"
#include "admin_fixture.h"
#include "model/colors.h"
#include "model/fmt.h"
#include "model/qt_text.h"

namespace tdw::app::testing {
namespace {

// Drives ApiKeysView against the fake core. loaded() puts one server profile in the core, shows
// the page and answers its first listing with one live and one expired key; create() picks a
// lifetime, fires the toolbar action and answers the creation. Each request the page makes waits
// in a fake-core queue until the test takes it and succeeds or fails it, and events are drained so
// the page reacts before the checks. The tests then read the table, the context menu, the one-time
// key box and its buttons, the model's toast and servers, and the core's call log and refresh
// queue. apiKey() sets an expiration only on expired keys, so live rows show a dash there.
bn::HsApiKey apiKey(std::uint64_t id, const std::string& prefix, bool expired) {
  bn::HsApiKey k;
  k.id = id;
  k.prefix = prefix;
  k.expired = expired;
  if (expired) k.expiration = 1'799'000'000;
  return k;
}

// The "hs" field leads the arguments of every key request and, with "Kunden", reappears in the
// save_server log line of the adoption test; headplane_url is checked to survive adoption
// unchanged.
const bn::ServerProfile kProfile{"hs", "Kunden", "https://hs.example", std::string("https://hs.example/admin"),
                                 false};

class ApiKeysViewTest : public AdminPageTest {
 protected:
  ApiKeysView& loaded() {
    core().servers_value = {kProfile};
    ApiKeysView& page = showPage<ApiKeysView>();
    // The listing is answered with key 2 (live) before key 1 (expired), and the row-order
    // expectations below depend on that order.
    core().hs_api_key_lists.take().succeed({apiKey(2, "hskey-api-Tq8m", false), apiKey(1, "hskey-api-bW4n", true)});
    drainEvents();
    return page;
  }
  // Creates a key with the lifetime at `index` and answers it.
  void create(ApiKeysView& page, int index, const std::string& answer) {
    // The index is set before the action fires, so the creation request carries this index's
    // lifetime.
    page.lifetimePicker()->setCurrentIndex(index);
    toolAction(page, QStringLiteral("Neuer API-Key"))->trigger();
    // The answer is the full key text, which the page then holds in newKey and shows in the
    // one-time box.
    core().hs_api_key_creations.take().succeed(answer);
    drainEvents();
  }
};

TEST_F(ApiKeysViewTest, ListsTheKeysWithExpiredOnesInRed) {
  ApiKeysView& page = loaded();
  EXPECT_EQ(tableRows(*page.table()),
            (std::vector<std::string>{"hskey-api-Tq8m | – | – | –",
                                      "hskey-api-bW4n | – | " + fmt::dateTime(1'799'000'000).toStdString() +
                                          " | –"}));
  // Column 2 holds the expiry, and the expired row must be drawn in a different foreground colour
  // from the live row.
  EXPECT_NE(page.table()->topLevelItem(0)->foreground(2).color(), page.table()->topLevelItem(1)->foreground(2).color());
  QMenu fresh;
  // The menu is built from the selected key ids: id 2 is live, id 1 is expired, and an empty
  // selection yields no entries at all.
  page.fillContextMenu(fresh, {2});
  EXPECT_EQ(menuEntries(fresh), (std::vector<std::string>{"Ablaufen lassen"}));
  QMenu expired;
  page.fillContextMenu(expired, {1});
  EXPECT_EQ(menuEntries(expired), (std::vector<std::string>{"Ablaufen lassen (aus)"}));
  QMenu none;
  page.fillContextMenu(none, {});
  EXPECT_TRUE(menuEntries(none).empty());
}

TEST_F(ApiKeysViewTest, CreatesWithTheChosenLifetimeAndShowsTheKeyOnce) {
  ApiKeysView& page = loaded();
  // The picker starts at index 2, whose day count below is 365.
  EXPECT_EQ(page.lifetimePicker()->currentText(), QStringLiteral("1 Jahr"));
  const struct {
    int index;
    const char* days;
  } lifetimes[] = {{0, "30"}, {1, "90"}, {2, "365"}, {3, "730"}};
  // Each index maps to a day count that is sent as text after the server id: 0→30, 1→90, 2→365,
  // 3→730. Taking each request keeps the queue at exactly one per iteration.
  for (const auto& l : lifetimes) {
    page.lifetimePicker()->setCurrentIndex(l.index);
    toolAction(page, QStringLiteral("Neuer API-Key"))->trigger();
    ASSERT_EQ(core().hs_api_key_creations.size(), 1u);
    EXPECT_EQ(core().hs_api_key_creations.take().args, (std::vector<std::string>{"hs", l.days}));
  }

  // Creating shows the key without a toast and queues a table reload, which is left unanswered.
  create(page, 0, "hskey-api-demo103-full");
  EXPECT_EQ(page.newKey(), "hskey-api-demo103-full");
  EXPECT_FALSE(page.newKeyBox()->isHidden());
  EXPECT_EQ(page.newKeyBox()->title(), QStringLiteral("Neuer API-Key – wird nur einmal angezeigt"));
  EXPECT_EQ(page.newKeyBox()->text(), QStringLiteral("hskey-api-demo103-full"));
  EXPECT_FALSE(model().toast()) << "creating shows no toast";
  EXPECT_EQ(core().hs_api_key_lists.size(), 1u) << "the table reloads";
  // The box's copy button puts the full key on the clipboard and confirms it with a toast.
  page.newKeyBox()->copyButton()->click();
  EXPECT_EQ(toastText(model()), "Key kopiert");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("hskey-api-demo103-full"));

  // Hiding clears both newKey and the box text, so the full key cannot be brought back.
  page.hideButton()->click();
  EXPECT_FALSE(page.newKey());
  EXPECT_EQ(page.newKeyBox()->text(), QString()) << "the full text is gone for good";

  // A failed creation becomes a toast carrying the error's message.
  toolAction(page, QStringLiteral("Neuer API-Key"))->trigger();
  core().hs_api_key_creations.take().fail(networkDown());
  drainEvents();
  EXPECT_EQ(toastText(model()), networkDown().message());
}

TEST_F(ApiKeysViewTest, AdoptingStoresTheKeyForThisServerAndHidesTheBox) {
  ApiKeysView& page = loaded();
  // The model must know the core's servers, because adoption looks up the profile there; the test
  // with an empty list shows that adoption otherwise does nothing.
  model().setServers(core().servers());
  create(page, 2, "hskey-api-demo104-full");
  // Adopting saves the profile with the new key, marks has_api_key, clears the key, toasts and
  // queues one "api" refresh.
  page.adoptButton()->click();
  EXPECT_NE(std::find(core().log.begin(), core().log.end(), "save_server hs Kunden key:hskey-api-demo104-full"),
            core().log.end());
  ASSERT_EQ(model().servers().size(), 1u);
  EXPECT_TRUE(model().servers().front().has_api_key);
  EXPECT_EQ(model().servers().front().headplane_url, kProfile.headplane_url) << "the profile stays as it was";
  EXPECT_EQ(toastText(model()), "API-Key übernommen");
  EXPECT_FALSE(page.newKey());
  ASSERT_EQ(core().refreshes.size(), 1u);
  EXPECT_EQ(core().refreshes.front().args, (std::vector<std::string>{"api"}));

  // A keychain refusal keeps the key shown.
  create(page, 2, "hskey-api-demo105-full");
  // The next save_server fails with a keychain error; its message becomes the toast and the key
  // stays shown.
  core().failures.emplace("save_server", bn::CoreError(bn::ErrorKind::Keychain, "Schlüsselbund: gesperrt"));
  page.adoptButton()->click();
  EXPECT_EQ(toastText(model()), "Schlüsselbund: gesperrt");
  EXPECT_EQ(page.newKey(), "hskey-api-demo105-full");
}

TEST_F(ApiKeysViewTest, AdoptingForAServerWithoutProfileDoesNothing) {
  ApiKeysView& page = loaded();
  model().setServers({});
  create(page, 2, "hskey-api-demo106-full");
  // Counting log entries before the click proves that the click made no core call at all.
  const auto calls = core().log.size();
  page.adoptButton()->click();
  EXPECT_EQ(core().log.size(), calls);
  EXPECT_EQ(page.newKey(), "hskey-api-demo106-full");
  EXPECT_FALSE(model().toast());
}

TEST_F(ApiKeysViewTest, ExpiringReportsAndReloads) {
  ApiKeysView& page = loaded();
  QMenu menu;
  page.fillContextMenu(menu, {2});
  menuAction(menu, QStringLiteral("Ablaufen lassen"))->trigger();
  ASSERT_EQ(core().hs_api_key_expiries.size(), 1u);
  // Expiring sends the server id, the key id as text and the key's prefix.
  EXPECT_EQ(core().hs_api_key_expiries.front().args, (std::vector<std::string>{"hs", "2", "hskey-api-Tq8m"}));
  core().hs_api_key_expiries.take().succeed();
  drainEvents();
  EXPECT_EQ(toastText(model()), "API-Key abgelaufen");
  EXPECT_EQ(core().hs_api_key_lists.size(), 1u);
  // The reload after expiring fails with 401; the toast switches to that error while the two
  // earlier rows remain.
  core().hs_api_key_lists.take().fail(unauthorized());
  drainEvents();
  EXPECT_EQ(toastText(model()), "API-Key ungültig oder abgelaufen (401)");
  EXPECT_EQ(page.table()->topLevelItemCount(), 2) << "a failed load keeps the rows";
}

} // namespace
} // namespace tdw::app::testing
