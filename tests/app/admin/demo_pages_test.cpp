// Every administration page against the real core in demo mode, whose fake
// Headscale server answers on loopback: users, pre-auth keys with adding
// and registering a device, the ACL policy and API keys, end to end.

#include <gtest/gtest.h>

#include "admin/add_device_sheet.h"
#include "admin/api_keys_view.h"
#include "admin/copy_box.h"
#include "admin/policy_view.h"
#include "admin/preauth_keys_view.h"
#include "admin/register_node_sheet.h"
#include "admin/users_admin_view.h"
#include "admin_fixture.h"
#include "demo_fixture.h"
#include "model/qt_text.h"

namespace tdw::app::testing {
namespace {

// Runs each administration page through DemoAdminTest, whose real core answers from built-in demo
// data, so every step waits with waitFor until the page reflects the answer instead of answering
// queued requests by hand. Each test shows one AdminSection, fetches the page with page<P>() and
// checks the demo's fixed users, keys and policy. It also checks the ids the demo assigns to new
// items (101 for the first user and the first key) and the toasts the model shows. names() reduces
// a user list to its names so the expected order compares in one go.
std::vector<std::string> names(const std::vector<bn::HsUser>& users) {
  std::vector<std::string> out;
  for (const auto& u : users) out.push_back(u.name);
  return out;
}

TEST_F(DemoAdminTest, UsersAreListedCreatedRenamedAndDeleted) {
  show(AdminSection::Users);
  auto& page = this->page<UsersAdminView>();
  // Loading is asynchronous here, so the checks wait until it ends rather than draining events
  // once.
  ASSERT_TRUE(waitFor([&] { return !page.isLoading(); }));
  // The demo lists these four users in this order; later tests count on four users and on
  // kanzlei-am-markt being third.
  EXPECT_EQ(names(page.users()),
            (std::vector<std::string>{"technik", "praxis-am-park", "kanzlei-am-markt", "autohaus-am-ring"}));
  EXPECT_EQ(page.table()->topLevelItemCount(), 4);

  page.openCreate();
  page.createSheet()->nameField()->setText(QStringLiteral("neu-kunde"));
  page.createSheet()->createButton()->click();
  ASSERT_TRUE(waitFor([&] { return page.users().size() == 5; }));
  // The first user created in the demo gets id 101.
  EXPECT_EQ(page.users().back().id, 101u);
  EXPECT_EQ(toastText(model()), "Benutzer neu-kunde angelegt");

  page.openRename(page.users().back());
  // The name is typed with surrounding spaces and arrives trimmed, as the wait condition requires.
  page.renameSheet()->field()->setText(QStringLiteral(" kunde-nord "));
  page.renameSheet()->actionButton()->click();
  ASSERT_TRUE(waitFor([&] { return page.users().size() == 5 && page.users().back().name == "kunde-nord"; }));
  EXPECT_EQ(toastText(model()), "Umbenannt");

  page.openDelete(page.users().back());
  // Deleting goes through a confirmation dialog, and only its Löschen button sends the request.
  clickButton(*page.deleteDialog(), QStringLiteral("Löschen"));
  ASSERT_TRUE(waitFor([&] { return page.users().size() == 4; }));
  EXPECT_EQ(toastText(model()), "Benutzer gelöscht");
}

TEST_F(DemoAdminTest, PreAuthKeysViewHidesTheUsedUpKeyAndShowsTheUsedReusableOneAsActive) {
  show(AdminSection::Keys);
  auto& page = this->page<PreAuthKeysView>();
  ASSERT_TRUE(waitFor([&] { return !page.isLoading(); }));
  ASSERT_EQ(page.keys().size(), 3u);
  // Of the three demo keys only ids 8 and 7 show; the third appears only after expired keys are
  // shown, as row 2 with status abgelaufen.
  EXPECT_EQ(page.table()->rowIds(), (std::vector<std::uint64_t>{8, 7}));
  EXPECT_EQ(cell(*page.table(), 1, 4), QStringLiteral("aktiv, benutzt"));
  page.setShowExpired(true);
  ASSERT_EQ(page.table()->topLevelItemCount(), 3);
  EXPECT_EQ(cell(*page.table(), 2, 4), QStringLiteral("abgelaufen"));
}

TEST_F(DemoAdminTest, AddingADeviceEndsWithTheJoinCommandsForTheNewKey) {
  show(AdminSection::Keys);
  auto& page = this->page<PreAuthKeysView>();
  ASSERT_TRUE(waitFor([&] { return !page.isLoading(); }));
  page.openAddDevice();
  AddDeviceSheet& sheet = *page.addDeviceSheet();
  // The picker holds five entries for the four demo users, so index 3 lands on the third user, as
  // the later owner check confirms.
  ASSERT_TRUE(waitFor([&] { return sheet.ownerPicker()->count() == 5; }));
  EXPECT_FALSE(sheet.tagsField()->text().isEmpty()) << "the most used tag of the demo's devices";
  sheet.ownerPicker()->setCurrentIndex(3); // kanzlei-am-markt
  sheet.createButton()->click();
  // created() stays empty until the demo answers the creation.
  ASSERT_TRUE(waitFor([&] { return sheet.created().has_value(); }));
  const QString key = qs(sheet.created()->key);
  EXPECT_EQ(sheet.created()->id, 101u);
  EXPECT_EQ(sheet.keyBox()->text(), key);
  // The command box holds a join command that starts with a curl download, names the demo's login
  // server and contains the new key.
  EXPECT_TRUE(sheet.commandBox()->text().startsWith(QStringLiteral("curl ")));
  EXPECT_TRUE(sheet.commandBox()->text().contains(
      QStringLiteral("--login-server=https://headscale.kunden.example.com")));
  EXPECT_TRUE(sheet.commandBox()->text().contains(key));
  // The new key is listed first once the page's own reload finishes.
  ASSERT_TRUE(waitFor([&] { return page.keys().size() == 4; })) << "the page reloaded";
  EXPECT_EQ(page.keys().front().id, 101u);
  EXPECT_EQ(page.keys().front().user, "kanzlei-am-markt");
}

TEST_F(DemoAdminTest, RegistersAWaitingDeviceByLinkAndById) {
  show(AdminSection::Keys);
  auto& page = this->page<PreAuthKeysView>();
  const struct {
    const char* input;
    std::string toast;
  } cases[] = {
      {"https://headscale.kunden.example.com/register/", "Keine Registrierungs-ID erkannt"},
      {"https://headscale.kunden.example.com/register/Kx7Qw2Rt9ZeYb4", "neuer-pc registriert"},
      {"Kx7Qw2Rt9ZeYb4", "neuer-pc registriert"},
  };
  // The first link ends after /register/ with no id and is refused; the same id is accepted both
  // as a full link and bare.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    // The toast is reset so that waiting for this case's text cannot match the previous case's
    // toast.
    model().showToast("", false);
    page.openRegister();
    RegisterNodeSheet& sheet = *page.registerSheet();
    ASSERT_TRUE(waitFor([&] { return sheet.userPicker()->count() == 4; }));
    EXPECT_EQ(sheet.userPicker()->currentText(), QStringLiteral("technik"));
    sheet.inputField()->setText(QString::fromUtf8(c.input));
    sheet.registerButton()->click();
    ASSERT_TRUE(waitFor([&] { return toastText(model()) == c.toast; }));
    // After a success the sheet may already be closed, so it is rejected only if still open, and
    // the loop waits until it is gone before the next openRegister.
    if (page.registerSheet()) page.registerSheet()->reject();
    ASSERT_TRUE(waitFor([&] { return !page.registerSheet(); }));
  }
}

TEST_F(DemoAdminTest, PolicyWithUnbalancedBracesIsRejectedAndABalancedOneStored) {
  show(AdminSection::Policy);
  auto& page = this->page<PolicyView>();
  ASSERT_TRUE(waitFor([&] { return !page.isLoading(); }));
  EXPECT_TRUE(page.editor()->toPlainText().startsWith(QStringLiteral("// Tidewell Demo – ACL-Policy")));
  const QString stored = page.editor()->toPlainText();
  // An extra opening brace makes the demo server refuse the policy with a 400, and the edits stay
  // unsaved.
  page.editor()->setPlainText(stored + QStringLiteral("{"));
  page.askSave();
  clickButton(*page.confirmDialog(), QStringLiteral("Speichern"));
  ASSERT_TRUE(waitFor([&] { return page.status().has_value(); }));
  EXPECT_EQ(page.status()->text, QStringLiteral("Headscale-API: 400 – parsing policy: unbalanced braces"));
  EXPECT_FALSE(page.status()->ok);
  EXPECT_TRUE(page.hasUnsavedChanges());

  // A trailing comment line keeps the braces balanced, so this text is stored and the unsaved flag
  // clears.
  page.editor()->setPlainText(stored + QStringLiteral("// geprüft\n"));
  page.askSave();
  clickButton(*page.confirmDialog(), QStringLiteral("Speichern"));
  ASSERT_TRUE(waitFor([&] { return page.status() && page.status()->ok; }));
  EXPECT_EQ(page.status()->text, QStringLiteral("Gespeichert"));
  EXPECT_FALSE(page.hasUnsavedChanges());
}

TEST_F(DemoAdminTest, ANewApiKeyAdoptedIsStoredForTheServer) {
  show(AdminSection::ApiKeys);
  auto& page = this->page<ApiKeysView>();
  ASSERT_TRUE(waitFor([&] { return page.keys().size() == 2; }));
  page.lifetimePicker()->setCurrentIndex(0);
  // Waiting for both the new key and a third listed key ensures the reload has finished before
  // adopting.
  page.create();
  ASSERT_TRUE(waitFor([&] { return page.newKey().has_value() && page.keys().size() == 3; }));
  page.adoptButton()->click();
  EXPECT_EQ(toastText(model()), "API-Key übernommen");
  EXPECT_FALSE(page.newKey());
  const auto& servers = model().servers();
  // The key is stored under "kunden", the server id show() uses by default.
  const auto kunden = std::find_if(servers.begin(), servers.end(), [](const auto& s) { return s.id == "kunden"; });
  ASSERT_NE(kunden, servers.end());
  EXPECT_TRUE(kunden->has_api_key);
}

} // namespace
} // namespace tdw::app::testing
