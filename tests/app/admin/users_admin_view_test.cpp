// The users page and its sheets over the fake core: the table with device
// counts, loading and its failures, the context menu, renaming, deleting
// after a confirmation, and creating a user.

#include <gtest/gtest.h>

#include <QTest>

#include "admin/create_user_sheet.h"
#include "admin/text_prompt_sheet.h"
#include "admin/users_admin_view.h"
#include "admin_fixture.h"
#include "model/fmt.h"

namespace tdw::app::testing {
namespace {

bn::HsUser user(std::uint64_t id, const std::string& name, const std::string& provider = {},
                std::optional<bn::Time> created = std::nullopt) {
  bn::HsUser u;
  u.id = id;
  u.name = name;
  u.display_name = name + " (Anzeige)";
  u.email = name + "@example.com";
  u.provider = provider;
  u.created = created;
  return u;
}

// The key serves as both arguments of makeDevice. A nullopt user_id makes a device without an
// owner, and tagged adds "tag:server".
bn::Device owned(const std::string& key, std::optional<std::uint64_t> user_id, bool tagged = false) {
  bn::Device d = makeDevice(key, key);
  d.user_id = user_id;
  if (tagged) d.tags = {"tag:server"};
  return d;
}

class UsersAdminViewTest : public AdminPageTest {
 protected:
  // Shows the page, answers the one list request it sent with the given users, and drains events,
  // so the page is loaded when it is returned.
  UsersAdminView& loaded(std::vector<bn::HsUser> users) {
    UsersAdminView& page = showPage<UsersAdminView>();
    core().hs_user_lists.take().succeed(std::move(users));
    drainEvents();
    return page;
  }
};

TEST_F(UsersAdminViewTest, ListsTheUsersInServerOrderWithTheirDevicesOfThisServer) {
  UsersAdminView& page = showPage<UsersAdminView>();
  EXPECT_TRUE(page.isLoading());
  ASSERT_EQ(core().hs_user_lists.size(), 1u);
  EXPECT_EQ(core().hs_user_lists.front().args, (std::vector<std::string>{"hs"}));
  // The ids arrive as 7, 2, 3, and the rows keep that order rather than sorting. The markup in a
  // name is shown as text.
  core().hs_user_lists.take().succeed(
      {user(7, "zora", "oidc", 1'800'000'000), user(2, "<b>ops</b>"), user(3, "leer")});
  drainEvents();
  EXPECT_FALSE(page.isLoading());
  // Without a snapshot every count is 0; a user without a provider is "lokal".
  EXPECT_EQ(tableRows(*page.table()),
            (std::vector<std::string>{
                "zora | zora (Anzeige) | zora@example.com | 0 | oidc | " +
                    fmt::dateTime(1'800'000'000).toStdString(),
                "<b>ops</b> | <b>ops</b> (Anzeige) | <b>ops</b>@example.com | 0 | lokal | –",
                "leer | leer (Anzeige) | leer@example.com | 0 | lokal | –"}));

  // A snapshot brings the counts without a new load: tagged devices count,
  // other servers' devices and devices without a user id do not.
  model().setSnapshot(makeSnapshot({owned("hs/1", 7), owned("hs/2", 7, true), owned("other/3", 7),
                                    owned("hs/4", std::nullopt), owned("hs/5", 2)}));
  // Zora (id 7) counts hs/1 and the tagged hs/2, giving 2; other/3 belongs to another server and
  // hs/4 has no user id. ops (id 2) has hs/5, giving 1, and leer has none, giving 0.
  EXPECT_EQ(cell(*page.table(), 0, 3), QStringLiteral("2"));
  EXPECT_EQ(cell(*page.table(), 1, 3), QStringLiteral("1"));
  EXPECT_EQ(cell(*page.table(), 2, 3), QStringLiteral("0"));
  // The counts came from the snapshot alone, so no second list request was sent.
  EXPECT_TRUE(core().hs_user_lists.empty());
}

TEST_F(UsersAdminViewTest, AFailedLoadShowsTheErrorAndKeepsTheRows) {
  UsersAdminView& page = loaded({user(1, "technik")});
  // Each failure kind runs through the same reload. The toast carries the error's own message, and
  // the row from the earlier load is still there.
  for (const bn::CoreError& error : {unauthorized(), networkDown()}) {
    toolAction(page, QStringLiteral("Neu laden"))->trigger();
    EXPECT_TRUE(page.isLoading());
    core().hs_user_lists.take().fail(error);
    drainEvents();
    EXPECT_EQ(toastText(model()), error.message());
    EXPECT_TRUE(toastIsError(model()));
    EXPECT_FALSE(page.isLoading());
    EXPECT_EQ(page.table()->topLevelItemCount(), 1);
  }
}

TEST_F(UsersAdminViewTest, ContextMenuOffersRenameAndDeleteForALoadedUserOnly) {
  UsersAdminView& page = loaded({user(1, "technik"), user(2, "ops")});
  const struct {
    std::vector<std::uint64_t> ids;
    std::vector<std::string> entries;
  } cases[] = {
      {{}, {}},
      {{99}, {}},
      {{2, 1}, {"Umbenennen …", "Löschen …"}},
  };
  for (const auto& c : cases) {
    QMenu menu;
    page.fillContextMenu(menu, c.ids);
    EXPECT_EQ(menuEntries(menu), c.entries);
  }
}

TEST_F(UsersAdminViewTest, RenameSendsTheTrimmedNameThenReportsAndReloads) {
  UsersAdminView& page = loaded({user(1, "technik"), user(2, "ops")});
  QMenu menu;
  page.fillContextMenu(menu, {2});
  menuAction(menu, QStringLiteral("Umbenennen …"))->trigger();
  TextPromptSheet* prompt = page.renameSheet();
  ASSERT_TRUE(prompt);
  EXPECT_EQ(prompt->windowTitle(), QStringLiteral("Benutzer umbenennen"));
  EXPECT_EQ(prompt->field()->text(), QStringLiteral("ops"));
  EXPECT_EQ(prompt->field()->placeholderText(), QStringLiteral("Neuer Name"));
  EXPECT_EQ(prompt->actionButton()->text(), QStringLiteral("Umbenennen"));
  // Text that is only whitespace disables the action button.
  prompt->field()->setText(QStringLiteral(" \t "));
  EXPECT_FALSE(prompt->actionButton()->isEnabled());
  // The leading no-break space and trailing tab are trimmed, so "ops-neu" is what gets sent.
  prompt->field()->setText(QStringLiteral("\u00a0ops-neu\t"));
  QTest::keyClick(prompt->field(), Qt::Key_Return);
  drainEvents();
  EXPECT_FALSE(page.renameSheet()) << "the prompt closes at once";
  ASSERT_EQ(core().hs_user_renames.size(), 1u);
  EXPECT_EQ(core().hs_user_renames.front().args, (std::vector<std::string>{"hs", "2", "ops-neu"}));

  // Only a successful rename shows "Umbenannt" and sends one new list request.
  core().hs_user_renames.take().succeed();
  drainEvents();
  EXPECT_EQ(toastText(model()), "Umbenannt");
  EXPECT_EQ(core().hs_user_lists.size(), 1u);

  // An unchanged name is still sent, here "technik". On failure the error's message becomes the
  // toast.
  page.openRename(page.users().at(0));
  page.renameSheet()->actionButton()->click();
  core().hs_user_renames.take().fail(networkDown());
  drainEvents();
  EXPECT_EQ(toastText(model()), networkDown().message());
  EXPECT_EQ(core().hs_user_lists.size(), 1u) << "no reload after a failure";
}

TEST_F(UsersAdminViewTest, DeleteAsksWithThePlainNameThenRefreshesTheModelBeforeReloading) {
  UsersAdminView& page = loaded({user(4, "<b>Ops</b>")});
  page.openDelete(page.users().at(0));
  QMessageBox* dialog = page.deleteDialog();
  ASSERT_TRUE(dialog);
  // Plain text format makes the markup in the name appear literally in the question.
  EXPECT_EQ(dialog->textFormat(), Qt::PlainText);
  EXPECT_EQ(dialog->text(), QStringLiteral("Benutzer „<b>Ops</b>“ löschen?"));
  EXPECT_EQ(dialog->informativeText(), QStringLiteral("Das geht nur, wenn dem Benutzer keine Geräte mehr gehören."));
  // Cancel closes the dialog without any delete request.
  dialog->button(QMessageBox::Cancel)->click();
  drainEvents();
  EXPECT_FALSE(page.deleteDialog());
  EXPECT_TRUE(core().hs_user_deletions.empty());

  page.openDelete(page.users().at(0));
  clickButton(*page.deleteDialog(), QStringLiteral("Löschen"));
  ASSERT_EQ(core().hs_user_deletions.size(), 1u);
  EXPECT_EQ(core().hs_user_deletions.front().args, (std::vector<std::string>{"hs", "4"}));
  core().hs_user_deletions.take().succeed();
  drainEvents();
  EXPECT_EQ(toastText(model()), "Benutzer gelöscht");
  // After a successful delete the model is refreshed first. The user list is requested only once
  // that refresh has succeeded.
  ASSERT_EQ(core().refreshes.size(), 1u);
  EXPECT_EQ(core().refreshes.front().args, (std::vector<std::string>{"api"}));
  EXPECT_TRUE(core().hs_user_lists.empty()) << "the list reloads after the refresh";
  core().refreshes.take().succeed(makeSnapshot({}));
  drainEvents();
  EXPECT_EQ(core().hs_user_lists.size(), 1u);

  // A refusal, for a user who still owns devices: only the error.
  page.openDelete(page.users().at(0));
  clickButton(*page.deleteDialog(), QStringLiteral("Löschen"));
  // When the delete fails, the toast repeats the server's message and no refresh follows.
  core().hs_user_deletions.take().fail(
      bn::CoreError(bn::ErrorKind::Api, "Headscale-API: 500 – user has nodes"));
  drainEvents();
  EXPECT_EQ(toastText(model()), "Headscale-API: 500 – user has nodes");
  EXPECT_TRUE(core().refreshes.empty());
}

TEST_F(UsersAdminViewTest, TheKeypadsEnterCommitsASheetLikeReturn) {
  UsersAdminView& page = loaded({user(2, "ops")});
  QMenu menu;
  page.fillContextMenu(menu, {2});
  menuAction(menu, QStringLiteral("Umbenennen …"))->trigger();
  ASSERT_TRUE(page.renameSheet());
  page.renameSheet()->field()->setText(QStringLiteral("ops-neu"));
  // Enter with the keypad modifier commits like Return, both in the rename prompt and in the
  // create sheet below.
  QTest::keyClick(page.renameSheet()->field(), Qt::Key_Enter, Qt::KeypadModifier);
  ASSERT_EQ(core().hs_user_renames.size(), 1u);
  EXPECT_EQ(core().hs_user_renames.front().args, (std::vector<std::string>{"hs", "2", "ops-neu"}));

  toolAction(page, QStringLiteral("Benutzer anlegen"))->trigger();
  ASSERT_TRUE(page.createSheet());
  page.createSheet()->nameField()->setText(QStringLiteral("technik"));
  QTest::keyClick(page.createSheet()->nameField(), Qt::Key_Enter, Qt::KeypadModifier);
  ASSERT_EQ(core().hs_user_creations.size(), 1u);
  // args[1] is the user name.
  EXPECT_EQ(core().hs_user_creations.front().args[1], "technik");
}

TEST_F(UsersAdminViewTest, CreateSheetSendsTheTextsAsTypedAndStaysOpenAfterAFailure) {
  UsersAdminView& page = loaded({});
  toolAction(page, QStringLiteral("Benutzer anlegen"))->trigger();
  CreateUserSheet* sheet = page.createSheet();
  ASSERT_TRUE(sheet);
  const struct {
    const char* name;
    bool enabled;
  } names[] = {{"", false}, {"   ", false}, {"\t", false}, {" ops ", true}};
  for (const auto& n : names) {
    sheet->displayNameField()->setText(QStringLiteral("Anzeige"));
    sheet->nameField()->setText(QString::fromUtf8(n.name));
    EXPECT_EQ(sheet->createButton()->isEnabled(), n.enabled) << '"' << n.name << '"';
  }
  sheet->displayNameField()->clear();

  sheet->createButton()->click();
  // A failed create leaves the sheet open with its input, so the user can try again.
  core().hs_user_creations.take().fail(bn::CoreError(bn::ErrorKind::Api, "Headscale-API: 409 – exists"));
  drainEvents();
  EXPECT_EQ(toastText(model()), "Headscale-API: 409 – exists");
  ASSERT_TRUE(page.createSheet()) << "the sheet stays with its input";
  EXPECT_EQ(sheet->nameField()->text(), QStringLiteral(" ops "));

  // Return retries. The name goes out untrimmed and the cleared display name as an empty argument,
  // unlike rename, which trims.
  QTest::keyClick(sheet->nameField(), Qt::Key_Return);
  ASSERT_EQ(core().hs_user_creations.size(), 1u);
  EXPECT_EQ(core().hs_user_creations.front().args, (std::vector<std::string>{"hs", " ops ", "", ""}));
  core().hs_user_creations.take().succeed(user(101, "ops"));
  drainEvents();
  // The toast embeds the untrimmed name, hence the double spaces.
  EXPECT_EQ(toastText(model()), "Benutzer  ops  angelegt");
  EXPECT_FALSE(page.createSheet());
  EXPECT_EQ(core().hs_user_lists.size(), 1u) << "done reloads the list";

  // Escape closes without a request.
  page.openCreate();
  page.createSheet()->nameField()->setText(QStringLiteral("x"));
  QTest::keyClick(page.createSheet()->nameField(), Qt::Key_Escape);
  drainEvents();
  EXPECT_FALSE(page.createSheet());
  EXPECT_TRUE(core().hs_user_creations.empty());
}

TEST(UsersAdminViewWithoutCore, DoesNothing) {
  // A model built with null parts has no core to send requests to. Rename and delete then send
  // nothing, the page stays in its loading state and no toast appears.
  auto model = AppModel::create(AppModel::Parts{nullptr, std::string("kaputt"), nullptr, nullptr});
  UsersAdminView page(*model, "hs");
  page.show();
  page.openRename(bn::HsUser{});
  page.renameSheet()->field()->setText(QStringLiteral("neu"));
  page.renameSheet()->actionButton()->click();
  page.openDelete(bn::HsUser{});
  clickButton(*page.deleteDialog(), QStringLiteral("Löschen"));
  drainEvents();
  EXPECT_TRUE(page.isLoading());
  EXPECT_FALSE(model->toast());
}

} // namespace
} // namespace tdw::app::testing
