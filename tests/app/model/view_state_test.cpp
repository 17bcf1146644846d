// Sidebar items, administration sections and the recent-device list.

#include <gtest/gtest.h>

#include <unordered_set>

#include "model/recents.h"
#include "model/view_state.h"

namespace tdw::app {
namespace {

// adminSectionFromRaw matches raw names with exact case: "apiKeys" maps, but "apikeys" and "Users"
// give nullopt. The loop then checks that every section in kAdminSections round-trips through
// rawValue.
TEST(AdminSections, RawValuesAreExact) {
  EXPECT_EQ(adminSectionFromRaw("apiKeys"), AdminSection::ApiKeys);
  EXPECT_EQ(adminSectionFromRaw("apikeys"), std::nullopt);
  EXPECT_EQ(adminSectionFromRaw("Users"), std::nullopt);
  for (AdminSection section : kAdminSections) EXPECT_EQ(adminSectionFromRaw(rawValue(section)), section);
}

TEST(SidebarItems, EqualityAndHashFollowCaseAndPayload) {
  const SidebarItem tag = sidebar::Tag{"hs", "web"};
  const SidebarItem user = sidebar::User{"hs", "web"};
  EXPECT_NE(tag, user);
  EXPECT_EQ(tag, SidebarItem(sidebar::Tag{"hs", "web"}));
  // The two sidebar::All values are equal and hash alike, so four inserts leave three distinct
  // items.
  std::unordered_set<SidebarItem, SidebarItemHash> set = {tag, user, sidebar::All{}, sidebar::All{}};
  EXPECT_EQ(set.size(), 3u);
}

// The list is expected to start empty, so this case relies on no earlier add in the same process.
TEST(Recents, MovesToTheFrontAndKeepsTwentyAtMost) {
  EXPECT_TRUE(recents::list().empty());
  recents::add("a");
  EXPECT_EQ(recents::list(), (std::vector<std::string>{"a"}));
  recents::add("b");
  recents::add("c");
  // Adding "a" again moves it to the front instead of adding a duplicate: a, c, b.
  recents::add("a");
  EXPECT_EQ(recents::list(), (std::vector<std::string>{"a", "c", "b"}));
  // Trace: adding k0 to k24 puts k24 at the front. The cap of twenty keeps k24 down to k5, so k0
  // to k4 and a, c, b drop out of the back.
  for (int i = 0; i < 25; ++i) recents::add("k" + std::to_string(i));
  const auto list = recents::list();
  ASSERT_EQ(list.size(), 20u);
  EXPECT_EQ(list.front(), "k24");
  EXPECT_EQ(list.back(), "k5");
}

} // namespace
} // namespace tdw::app
