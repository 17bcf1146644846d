// The application started with a tidewell: URL, and a URL handed over by a
// second launch while the first refresh runs, over a fake core: the action
// is carried out on the first snapshot, not on none.

#include <gtest/gtest.h>

#include "shell/main_window.h"
#include "shell/tidewell_app.h"
#include "support/model_fixture.h"

namespace tdw::app::testing {
namespace {

class LaunchUrl : public ModelTest {
 protected:
  void SetUp() override {
    bn::Device web = makeDevice("hs/1", "web-01");
    snapshot = makeSnapshot({web, makeDevice("hs/2", "nas")});
  }
  // Answers the loop's first refresh and the probe that follows it.
  void finishFirstRefresh() {
    ASSERT_EQ(core().refreshes.size(), 1u) << "one refresh, not one per URL";
    core().refreshes.take().succeed(snapshot);
    drainEvents();
    if (!core().online_probes.empty()) core().online_probes.take().succeed(snapshot);
    drainEvents();
  }
  bn::Snapshot snapshot;
};

TEST_F(LaunchUrl, AUrlTheApplicationStartsWithConnectsOnceTheFirstSnapshotArrives) {
  TidewellApp app(model());
  app.start(QStringLiteral("tidewell://ssh/web-01"));
  drainEvents();
  EXPECT_TRUE(core().connects.empty()) << "no snapshot yet";
  finishFirstRefresh();
  ASSERT_EQ(core().connects.size(), 1u);
  EXPECT_EQ(core().connects.front().args, (std::vector<std::string>{"hs/1", "ssh", "no-options"}));
}

TEST_F(LaunchUrl, UrlsFromASecondLaunchDuringTheFirstRefreshWaitForIt) {
  TidewellApp app(model());
  app.start(std::nullopt);
  drainEvents();
  app.handleMessage(QStringLiteral("tidewell://vnc/web-01"));
  app.handleMessage(QStringLiteral("tidewell://open?device=nas"));
  EXPECT_TRUE(core().connects.empty());
  EXPECT_EQ(model().selection(), std::nullopt);
  finishFirstRefresh();
  ASSERT_EQ(core().connects.size(), 1u);
  EXPECT_EQ(core().connects.front().args, (std::vector<std::string>{"hs/1", "vnc", "no-options"}));
  EXPECT_EQ(model().selection(), "hs/2");
  ASSERT_NE(app.mainWindow(), nullptr);
  EXPECT_TRUE(app.mainWindow()->isVisible());
}

} // namespace
} // namespace tdw::app::testing
