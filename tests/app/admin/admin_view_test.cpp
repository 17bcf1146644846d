// The administration view over the fake core: one page per identity
// "{serverId}-{section}", kept across snapshots and replaced on a change of
// server or section; a load each time the page comes on screen again; its
// title and subtitle; results that arrive after their page is gone.

#include <gtest/gtest.h>

#include <QPointer>
#include <QShowEvent>
#include <QSignalSpy>
#include <QtTest/qtestspontaneevent.h>
#include <algorithm>

#include "admin/admin_view.h"
#include "admin/api_keys_view.h"
#include "admin/policy_view.h"
#include "admin/preauth_keys_view.h"
#include "admin/users_admin_view.h"
#include "admin_fixture.h"

namespace tdw::app::testing {
namespace {

class AdminViewTest : public ModelTest {
 protected:
  AdminView& view() {
    if (!view_) {
      view_ = std::make_unique<AdminView>(model());
      view_->resize(900, 500);
      view_->show();
    }
    return *view_;
  }
  void select(const std::string& server, AdminSection section) {
    model().setSidebar(SidebarItem(sidebar::Admin{server, section}));
  }
  ~AdminViewTest() override { view_.reset(); }

  std::unique_ptr<AdminView> view_;
};

TEST_F(AdminViewTest, KeepsThePageWhileTheIdentityStaysAndStartsAfreshOnAChange) {
  select("hs", AdminSection::Users);
  view();
  EXPECT_EQ(view().identity(), "hs-users");
  QPointer<UsersAdminView> first = qobject_cast<UsersAdminView*>(view().page());
  ASSERT_TRUE(first);
  core().hs_user_lists.take().succeed({makeUser(1, "technik"), makeUser(2, "ops")});
  drainEvents();
  first->table()->selectId(2);
  first->openRename(first->users().at(1));
  QPointer<QDialog> sheet = first->renameSheet();
  ASSERT_TRUE(sheet);

  // A new snapshot and a repeated choice keep the page with its state.
  model().setSnapshot(makeSnapshot({makeDevice("hs/1", "web-01")}));
  select("hs", AdminSection::Users);
  EXPECT_EQ(view().page(), first.data());
  EXPECT_EQ(first->table()->selectedId(), 2u);
  EXPECT_TRUE(sheet);
  EXPECT_TRUE(core().hs_user_lists.empty()) << "no second load";

  // Another section drops the page with its sheet; coming back loads afresh.
  select("hs", AdminSection::Keys);
  EXPECT_FALSE(first);
  EXPECT_FALSE(sheet);
  EXPECT_TRUE(qobject_cast<PreAuthKeysView*>(view().page()));
  select("hs", AdminSection::Users);
  auto* again = qobject_cast<UsersAdminView*>(view().page());
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->users().empty());
  EXPECT_TRUE(again->isLoading());
  EXPECT_EQ(core().hs_user_lists.size(), 1u);

  // The same section of another server is another page too.
  QPointer<AdminPage> before = view().page();
  select("hs2", AdminSection::Users);
  EXPECT_FALSE(before);
  ASSERT_TRUE(view().page());
  EXPECT_EQ(view().page()->serverId(), "hs2");

  // Leaving the administration items drops the page.
  model().setSidebar(SidebarItem(sidebar::All{}));
  EXPECT_EQ(view().page(), nullptr);
  EXPECT_EQ(view().title(), QString());
}

TEST_F(AdminViewTest, EveryPageLoadsAgainWhenItsWindowOpensAgainButNotOnARestore) {
  const struct {
    AdminSection section;
    const char* load;
  } cases[] = {
      {AdminSection::Users, "hs_users"},
      {AdminSection::Keys, "hs_preauth_keys"},
      {AdminSection::Policy, "hs_policy"},
      {AdminSection::ApiKeys, "hs_api_keys"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.load);
    select("hs", c.section);
    view();
    const auto loads = [&] {
      return std::count_if(core().log.begin(), core().log.end(),
                           [&](const std::string& line) { return line.rfind(std::string(c.load) + " ", 0) == 0; });
    };
    const auto first = loads();
    EXPECT_GE(first, 1);

    // The window closed and opened again: the page shows fresh data.
    view().hide();
    view().show();
    EXPECT_EQ(loads(), first + 1);

    // The window system showing it again (a restore from the taskbar) is
    // no new appearance.
    QShowEvent restored;
    QSpontaneKeyEvent::setSpontaneous(&restored);
    QApplication::sendEvent(view().page(), &restored);
    EXPECT_EQ(loads(), first + 1);
    model().setSidebar(SidebarItem(sidebar::All{}));
  }
}

TEST_F(AdminViewTest, TitleIsThePagesAndSubtitleTheServersName) {
  core().servers_value = {bn::ServerProfile{"hs", "Kunden-Profil", "https://hs.example", std::nullopt, true}};
  const struct {
    AdminSection section;
    const char* title;
    const char* page_class;
  } cases[] = {
      {AdminSection::Users, "Benutzer", "tdw::app::UsersAdminView"},
      {AdminSection::Keys, "Auth-Keys", "tdw::app::PreAuthKeysView"},
      {AdminSection::Policy, "ACL-Policy", "tdw::app::PolicyView"},
      {AdminSection::ApiKeys, "API-Keys", "tdw::app::ApiKeysView"},
  };
  for (const auto& c : cases) {
    select("hs", c.section);
    EXPECT_EQ(view().title(), QString::fromUtf8(c.title));
    EXPECT_STREQ(view().page()->metaObject()->className(), c.page_class);
  }
  // The stored profile's name, then the snapshot's, else the id.
  EXPECT_EQ(view().subtitle(), QStringLiteral("Kunden-Profil"));
  QSignalSpy changed(&view(), &AdminView::titleChanged);
  bn::Snapshot snapshot = makeSnapshot({});
  snapshot.servers = {makeServerState("hs", "Kunden-Netz")};
  model().setSnapshot(snapshot);
  EXPECT_EQ(view().subtitle(), QStringLiteral("Kunden-Netz"));
  EXPECT_EQ(changed.count(), 1);
  select("unknown", AdminSection::Users);
  EXPECT_EQ(view().subtitle(), QStringLiteral("unknown"));
}

TEST_F(AdminViewTest, ResultsAfterThePageIsGoneStillShowTheirToastButTouchNothing) {
  select("hs", AdminSection::Users);
  view();
  auto* users = qobject_cast<UsersAdminView*>(view().page());
  ASSERT_TRUE(users);
  core().hs_user_lists.take().succeed({makeUser(3, "ops")});
  drainEvents();
  users->openRename(users->users().at(0));
  users->renameSheet()->field()->setText(QStringLiteral("ops-neu"));
  users->renameSheet()->actionButton()->click();
  users->load();

  select("hs", AdminSection::Policy);
  core().hs_user_renames.take().succeed();
  drainEvents();
  EXPECT_EQ(toastText(model()), "Umbenannt");
  EXPECT_TRUE(core().hs_user_lists.size() == 1) << "only the load started before; no reload for a gone page";
  core().hs_user_lists.take().fail(unauthorized());
  drainEvents();
  EXPECT_EQ(toastText(model()), "API-Key ungültig oder abgelaufen (401)");
  EXPECT_TRUE(toastIsError(model()));
}

} // namespace
} // namespace tdw::app::testing
