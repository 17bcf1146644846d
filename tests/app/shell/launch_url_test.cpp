// The application started with a tidewell: URL, and a URL handed over by a
// second launch while the first refresh runs, over a fake core: the action
// is carried out on the first snapshot, not on none, also when a large
// tailnet's snapshot is still being read; and the start while the core is
// still being made.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "main_window/main_window.h"
#include "settings/settings_view.h"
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

// Above 10,000 devices the first snapshot is still being read, over several
// turns of the event loop, when its refresh ends: URLs wait until it is
// shown, and one arriving meanwhile starts no refresh of its own.
TEST_F(LaunchUrl, AUrlWaitsUntilALargeTailnetsFirstSnapshotIsShown) {
  std::vector<bn::Device> devices;
  for (int i = 1; i <= 10'000; ++i) {
    devices.push_back(makeDevice("hs/" + std::to_string(i), "node-" + std::to_string(i)));
  }
  devices.push_back(makeDevice("hs/10001", "web-01"));
  TidewellApp app(model());
  app.start(QStringLiteral("tidewell://ssh/web-01"));
  drainEvents();
  ASSERT_EQ(core().refreshes.size(), 1u);
  core().refreshes.take().succeed(makeSnapshot(std::move(devices)));
  QCoreApplication::sendPostedEvents(); // the completion, without a turn of reading
  EXPECT_FALSE(model().isRefreshing());
  ASSERT_TRUE(model().applying());
  EXPECT_FALSE(model().snapshot());
  EXPECT_TRUE(core().connects.empty());

  app.handleMessage(QStringLiteral("tidewell://open?device=node-7"));
  EXPECT_TRUE(core().refreshes.empty());
  ASSERT_TRUE(QTest::qWaitFor([this] { return !model().applying(); }, 60'000));
  drainEvents();
  ASSERT_EQ(core().connects.size(), 1u);
  EXPECT_EQ(core().connects.front().args, (std::vector<std::string>{"hs/10001", "ssh", "no-options"}));
  EXPECT_EQ(model().selection(), "hs/7");
}

// The window opens while the core still starts; the URL and the settings
// window wait for it.
TEST_F(LaunchUrl, WhileTheCoreStartsTheWindowOpensAndTheUrlWaitsForTheCore) {
  TidewellApp app(modelWaitingForCore());
  app.start(QStringLiteral("tidewell://ssh/web-01"));
  app.openSettingsWindow();
  drainEvents();
  ASSERT_NE(app.mainWindow(), nullptr);
  EXPECT_TRUE(app.mainWindow()->isVisible());
  EXPECT_TRUE(core().log.empty());
  const auto settingsWindows = [] {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) n += qobject_cast<SettingsView*>(w) && w->isVisible();
    return n;
  };
  EXPECT_EQ(settingsWindows(), 0);

  handOverCore();
  EXPECT_EQ(settingsWindows(), 1);
  EXPECT_TRUE(core().connects.empty()) << "no snapshot yet";
  finishFirstRefresh();
  ASSERT_EQ(core().connects.size(), 1u);
  EXPECT_EQ(core().connects.front().args, (std::vector<std::string>{"hs/1", "ssh", "no-options"}));
}

} // namespace
} // namespace tdw::app::testing
