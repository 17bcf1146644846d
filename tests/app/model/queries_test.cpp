// The model's queries: the sidebar filter with search, lookups, counts,
// tags and users per server, and the quick order.

#include <gtest/gtest.h>

#include "support/model_fixture.h"

namespace tdw::app::testing {
namespace {

// Collects the device keys in the order given, so that EXPECT_EQ checks both which devices a query
// returned and their order.
std::vector<std::string> keys(const std::vector<const bn::Device*>& devices) {
  std::vector<std::string> result;
  for (const bn::Device* d : devices) result.push_back(d->key);
  return result;
}

class Queries : public ModelTest {
 protected:
  // The expectations below need makeDevice to default to online and to the user "alice". Of the
  // five devices, only lab/4 is on another server, hs/1 is this computer, and hs/5 has an empty
  // user. Only "hs" gets a server state, which gives the snapshot's own name for that server.
  void SetUp() override {
    bn::Device self = makeDevice("hs/1", "laptop");
    self.is_self = true;
    bn::Device web = makeDevice("hs/2", "web-01");
    web.tags = {"tag:web", "tag:prod"};
    bn::Device db = makeDevice("hs/3", "db-01", false);
    db.tags = {"tag:prod"};
    db.meta.favorite = true;
    bn::Device bob = makeDevice("lab/4", "bobs-pc");
    bob.user = "bob";
    bn::Device nobody = makeDevice("hs/5", "kiosk", false);
    nobody.user = "";
    bn::Snapshot snapshot = makeSnapshot({self, web, db, bob, nobody});
    snapshot.servers = {makeServerState("hs", "Zuhause")};
    model().setSnapshot(snapshot);
  }
};

TEST_F(Queries, FilteredDevicesFollowSidebarAndSearch) {
  struct Case {
    SidebarItem item;
    std::string search;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {sidebar::All{}, "", {"hs/1", "hs/2", "hs/3", "lab/4", "hs/5"}},
      {sidebar::Online{}, "", {"hs/1", "hs/2", "lab/4"}},
      {sidebar::Favorites{}, "", {"hs/3"}},
      {sidebar::Server{"lab"}, "", {"lab/4"}},
      {sidebar::Tag{"hs", "tag:prod"}, "", {"hs/2", "hs/3"}},
      {sidebar::Tag{"lab", "tag:prod"}, "", {}},
      {sidebar::User{"hs", "alice"}, "", {"hs/1"}},
      {sidebar::Admin{"hs", AdminSection::Users}, "", {}},
      {sidebar::All{}, "  WEB  prod", {"hs/2"}},
      {sidebar::All{}, "tag:", {"hs/2", "hs/3"}},
      {sidebar::Admin{"hs", AdminSection::Keys}, "web", {}},
  };
  for (const Case& c : cases) {
    model().setSidebar(c.item);
    model().setSearch(c.search);
    // The item's variant index and the search text label a failing row, since the item has no text
    // form.
    EXPECT_EQ(keys(model().filteredDevices()), c.expected) << c.search << " / case " << c.item.index();
  }
  // With no sidebar item chosen, nothing is filtered out: all five devices remain.
  model().setSidebar(std::nullopt);
  model().setSearch("");
  EXPECT_EQ(model().filteredDevices().size(), 5u) << "no sidebar choice lists everything";
}

TEST_F(Queries, LookupsAndCounts) {
  EXPECT_EQ(model().device("hs/3")->name, "db-01");
  EXPECT_EQ(model().device(std::nullopt), nullptr);
  EXPECT_EQ(model().device("hs/99"), nullptr);
  // Self is excluded from both counts: online peers are hs/2 and lab/4, and peers are every device
  // but hs/1.
  EXPECT_EQ(model().onlineCount(), 2) << "online and not this computer";
  EXPECT_EQ(model().peerCount(), 4);
  model().setServers({{"lab", "Labor", "https://lab", std::nullopt, true},
                      {"hs", "Profilname", "https://hs", std::nullopt, false}});
  // A server state in the snapshot outranks the profile's name. For an unknown id, the id itself
  // is the name, and hasAPI is false.
  EXPECT_EQ(model().serverName("hs"), "Zuhause") << "the snapshot's name first";
  EXPECT_EQ(model().serverName("lab"), "Labor");
  EXPECT_EQ(model().serverName("gone"), "gone");
  EXPECT_TRUE(model().hasAPI("lab"));
  EXPECT_FALSE(model().hasAPI("hs"));
  EXPECT_FALSE(model().hasAPI("gone"));
}

TEST_F(Queries, TagsCountEveryTagAndUsersOnlyUntaggedDevicesWithAUser) {
  using Counts = std::vector<std::pair<std::string, int>>;
  // Tags count every device carrying them: tag:prod is on hs/2 and hs/3. Users count only untagged
  // devices with a non-empty user, so hs/2, hs/3 and hs/5 drop out and alice has one.
  EXPECT_EQ(model().tags("hs"), (Counts{{"tag:prod", 2}, {"tag:web", 1}}));
  EXPECT_EQ(model().users("hs"), (Counts{{"alice", 1}}));
  EXPECT_EQ(model().users("lab"), (Counts{{"bob", 1}}));
  // With no snapshot, there is nothing to count.
  model().setSnapshot(std::nullopt);
  EXPECT_TRUE(model().tags("hs").empty());
}

// Favourites come first even when offline, then online devices before offline ones, then names
// compared without case and with digit runs as numbers: host2, host2, Host3, host10. The offline
// "alpha" comes last despite its name.
TEST(QuickSorted, FavouritesThenOnlineThenNameInNaturalOrder) {
  bn::Device fav_offline = makeDevice("hs/1", "zeta", false);
  fav_offline.meta.favorite = true;
  const bn::Device host10 = makeDevice("hs/2", "host10");
  const bn::Device host3 = makeDevice("hs/3", "Host3");
  const bn::Device host2 = makeDevice("hs/4", "host2");
  const bn::Device offline = makeDevice("hs/5", "alpha", false);
  const bn::Device host2_again = makeDevice("hs/6", "host2");
  const auto sorted =
      AppModel::quickSorted({&offline, &host10, &host3, &host2, &fav_offline, &host2_again});
  EXPECT_EQ(keys(sorted), (std::vector<std::string>{"hs/1", "hs/4", "hs/6", "hs/3", "hs/2", "hs/5"}));
}

} // namespace
} // namespace tdw::app::testing
