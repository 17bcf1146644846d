// The model's refresh loop and refresh step over a fake core with a clock
// under the test's control.

#include <gtest/gtest.h>

#include <algorithm>

#include "support/model_fixture.h"

namespace tdw::app::testing {
namespace {

// A model with its own fake core and clock, so that a table can make one per case.
struct Rig {
  // The raw pointer is taken before ownership moves into the model, so the case can still reach
  // the fake core. The interval is set before create so the model reads it from the start.
  explicit Rig(std::uint32_t interval = 10) {
    auto fake = std::make_unique<FakeCore>();
    core = fake.get();
    core->settings_value.refresh_interval_secs = interval;
    model = AppModel::create(AppModel::Parts{std::move(fake), std::nullopt, clock, nullptr});
  }
  // The model is destroyed first, then the event queue is drained so its leftover events are
  // handled inside this case.
  ~Rig() {
    model.reset();
    drainEvents();
  }
  // Answers the pending refresh, and the probe when the tick asks for one.
  void finishTick(const bn::Snapshot& snapshot = makeSnapshot({makeDevice("hs/1", "web-01")})) {
    // The ASSERT only leaves finishTick, so callers should check for failures after it. take()
    // needs a pending request.
    ASSERT_FALSE(core->refreshes.empty());
    core->refreshes.take().succeed(snapshot);
    drainEvents();
    // The probe is answered only when this tick asked for one; probes are spaced out in time, so
    // many ticks have none.
    if (!core->online_probes.empty()) {
      core->online_probes.take().succeed(snapshot);
      drainEvents();
    }
  }
  // Lets the loop's wait run out now.
  void fireTimer() {
    // Stopping the timer and emitting timeout directly runs the tick at once, without real
    // waiting; the clock moves only when a case advances it.
    ASSERT_TRUE(model->loopTimerForTest().isActive());
    model->loopTimerForTest().stop();
    emit model->loopTimerForTest().timeout({});
    drainEvents();
  }
  // The flag of the waiting refresh is its first argument: "api" or "noapi".
  std::string refreshFlag() const { return core->refreshes.front().args[0]; }
  // Counts probe requests logged with the given argument: "110" from the loop and "0" from
  // refreshAll.
  long probes(const std::string& age) const {
    return std::count(core->log.begin(), core->log.end(), "probe_online " + age);
  }

  FakeCore* core = nullptr;
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  std::unique_ptr<AppModel> model;
};

// One tick is a refresh with the API, then a probe after the refresh succeeds. The wait starts
// only once the probe has answered, and a second start() adds no loop.
TEST(RefreshLoop, FirstTickRefreshesWithTheApiAndProbesThenWaits) {
  Rig rig;
  rig.model->start();
  ASSERT_EQ(rig.core->refreshes.size(), 1u);
  EXPECT_EQ(rig.refreshFlag(), "api");
  EXPECT_TRUE(rig.model->isRefreshing());
  rig.core->refreshes.take().succeed(makeSnapshot({}));
  drainEvents();
  ASSERT_EQ(rig.core->online_probes.size(), 1u);
  EXPECT_EQ(rig.core->online_probes.front().args[0], "110");
  EXPECT_FALSE(rig.model->loopTimerForTest().isActive()) << "the wait starts after the probe";
  rig.core->online_probes.take().succeed(makeSnapshot({}));
  drainEvents();
  EXPECT_TRUE(rig.model->loopTimerForTest().isActive());
  EXPECT_FALSE(rig.model->isRefreshing());

  rig.model->start();
  EXPECT_TRUE(rig.core->refreshes.empty()) << "the loop starts once";
}

// The setting is read when each wait is set, so a change applies from the next wait on. Anything
// below 3 s waits 3 s: interval 1 gives 3000 ms, interval 45 gives 45000 ms.
TEST(RefreshLoop, WaitsTheIntervalReadAtEachWaitButNeverLessThanThreeSeconds) {
  Rig rig;
  rig.model->start();
  for (const auto& [interval, wait_ms] : std::vector<std::pair<std::uint32_t, int>>{
           {0, 3000}, {1, 3000}, {2, 3000}, {3, 3000}, {10, 10000}, {45, 45000}}) {
    bn::Settings settings = rig.model->settings();
    settings.refresh_interval_secs = interval;
    rig.model->setSettings(settings);
    rig.finishTick();
    EXPECT_EQ(rig.model->loopTimerForTest().interval(), wait_ms) << "interval " << interval;
    EXPECT_TRUE(rig.model->loopTimerForTest().isSingleShot());
    rig.fireTimer();
  }
}

// The threshold follows the interval: 30 s for intervals of 10 and 5 here, 60 s for 20. At exactly
// the threshold the tick runs "noapi"; half a second more makes it "api". Each Rig is fresh, so
// the threshold comes from the constructor's interval.
TEST(RefreshLoop, IncludesTheApiOnlyWhenTheLastApiRefreshIsOlderThanThreeIntervals) {
  for (const auto& [interval, due] :
       std::vector<std::pair<std::uint32_t, double>>{{10, 30.0}, {5, 30.0}, {20, 60.0}}) {
    SCOPED_TRACE(interval);
    Rig rig(interval);
    rig.model->start();
    rig.finishTick(); // an API refresh now
    rig.clock->advance(due);
    rig.fireTimer();
    EXPECT_EQ(rig.refreshFlag(), "noapi") << "exactly " << due << " s is not older";
    rig.finishTick();
    rig.clock->advance(0.5);
    rig.fireTimer();
    EXPECT_EQ(rig.refreshFlag(), "api");
  }
}

TEST(RefreshLoop, FailedApiRefreshIsRetriedOnTheNextTickAndKeepsTheSnapshot) {
  Rig rig;
  rig.model->start();
  rig.finishTick();
  const auto before = rig.model->snapshot();
  // Advancing 31 s passes the 30 s threshold, so this tick asks the API.
  rig.clock->advance(31);
  rig.fireTimer();
  ASSERT_EQ(rig.refreshFlag(), "api");
  rig.core->refreshes.take().fail(bn::CoreError(bn::ErrorKind::Network, "Netzwerkfehler: weg"));
  drainEvents();
  EXPECT_EQ(rig.model->lastError(), "Netzwerkfehler: weg");
  // A failed refresh stores the core's error text but keeps the earlier snapshot, and clears the
  // refreshing flag.
  EXPECT_EQ(rig.model->snapshot(), before);
  EXPECT_FALSE(rig.model->isRefreshing());
  // Only 3 s later the tick asks the API again, because no API refresh has succeeded since the one
  // 34 s ago.
  rig.clock->advance(3);
  rig.fireTimer();
  EXPECT_EQ(rig.refreshFlag(), "api");
  rig.finishTick();
  EXPECT_EQ(rig.model->lastError(), std::nullopt) << "a successful refresh clears the error";
}

// The first probe fails and sets no error, yet its time still counts. At exactly 120 s later no
// probe is sent; one second more sends the second.
TEST(RefreshLoop, ProbesAtMostEveryTwoMinutesAndAFailedProbeCountsAsStarted) {
  Rig rig;
  rig.model->start();
  rig.core->refreshes.take().succeed(makeSnapshot({}));
  drainEvents();
  rig.core->online_probes.take().fail(bn::CoreError(bn::ErrorKind::Config, "kein Snapshot"));
  drainEvents();
  EXPECT_EQ(rig.model->lastError(), std::nullopt) << "probe failures are silent";
  rig.clock->advance(120);
  rig.fireTimer();
  rig.finishTick();
  EXPECT_EQ(rig.probes("110"), 1) << "120 s is not older than 120 s";
  rig.clock->advance(1);
  rig.fireTimer();
  rig.finishTick();
  EXPECT_EQ(rig.probes("110"), 2);
}

// refresh() while one runs calls its callback immediately and drops the request. Once the first
// refresh finishes, nothing follows.
TEST(RefreshLoop, ARefreshWhileOneRunsIsSkippedAndNotQueued) {
  Rig rig;
  bool second_done = false;
  rig.model->refresh(true);
  rig.model->refresh(true, [&] { second_done = true; });
  EXPECT_TRUE(second_done) << "a skipped refresh reports at once";
  EXPECT_EQ(rig.core->refreshes.size(), 1u);
  rig.finishTick();
  EXPECT_TRUE(rig.core->refreshes.empty());
}

// refreshAll probes with "0" only after its API refresh has answered.
TEST(RefreshLoop, RefreshAllRefreshesWithTheApiThenProbesEveryDevice) {
  Rig rig;
  rig.model->refreshAll();
  ASSERT_EQ(rig.core->refreshes.size(), 1u);
  EXPECT_EQ(rig.refreshFlag(), "api");
  EXPECT_EQ(rig.probes("0"), 0) << "the probe follows the refresh";
  rig.core->refreshes.take().succeed(makeSnapshot({}));
  drainEvents();
  EXPECT_EQ(rig.probes("0"), 1);
}

// The user's refresh (Ctrl+R) while another one runs: after the Headscale
// server went away, the running refresh still reports the API as reachable,
// so dropping the request would leave that stale state on screen.
TEST(RefreshLoop, AUserRefreshWhileOneRunsStartsOnceThatOneEnds) {
  Rig rig;
  rig.model->start();
  ASSERT_EQ(rig.core->refreshes.size(), 1u);
  // A user refresh during the loop's tick is held back rather than dropped.
  rig.model->refreshAll();
  EXPECT_EQ(rig.core->refreshes.size(), 1u) << "never two refreshes at once";

  bn::Snapshot reachable = makeSnapshot({makeDevice("hs/1", "web-01")});
  reachable.servers = {makeServerState("hs", "Zuhause")};
  rig.core->refreshes.take().succeed(reachable);
  drainEvents();
  // The held request starts as soon as the tick's refresh answers, and it always uses the API.
  ASSERT_EQ(rig.core->refreshes.size(), 1u) << "the waiting request starts";
  EXPECT_EQ(rig.refreshFlag(), "api");
  EXPECT_TRUE(rig.model->isRefreshing());
  rig.core->online_probes.take().succeed(reachable); // the loop's own probe
  drainEvents();
  // The tick's own probe is the loop's kind ("110"), not refreshAll's.
  EXPECT_EQ(rig.probes("0"), 0);

  // The held refresh fails, but its error is still shown and refreshAll's probe of every device
  // still runs.
  rig.core->refreshes.take().fail(bn::CoreError(bn::ErrorKind::Network, "Netzwerkfehler: Verbindung abgelehnt"));
  drainEvents();
  EXPECT_EQ(rig.model->lastError(), "Netzwerkfehler: Verbindung abgelehnt");
  EXPECT_EQ(rig.probes("0"), 1) << "then every online device is probed";
  EXPECT_TRUE(rig.core->refreshes.empty());
}

// Any mix of asks during a running refresh becomes one held API refresh. It probes when at least
// one ask was refreshAll, and every whenSnapshot callback has run by the end.
TEST(RefreshLoop, UserRequestsWhileARefreshRunsWaitAsOneThatKeepsTheApiAndTheProbe) {
  enum class Ask { All, Servers, Wait };
  struct Case {
    std::vector<Ask> asks;
    bool probe;
  };
  for (const Case& c : std::vector<Case>{{{Ask::All, Ask::All}, true},
                                         {{Ask::Servers, Ask::All}, true},
                                         {{Ask::All, Ask::Servers}, true},
                                         {{Ask::Servers, Ask::Servers}, false},
                                         {{Ask::Wait, Ask::Servers, Ask::Wait}, false}}) {
    Rig rig;
    // refresh(false) occupies the core, so every ask below arrives while it runs.
    rig.model->refresh(false);
    int waiters_done = 0;
    for (Ask ask : c.asks) {
      if (ask == Ask::All) rig.model->refreshAll();
      if (ask == Ask::Servers) rig.model->reloadServers();
      if (ask == Ask::Wait) rig.model->whenSnapshot([&] { ++waiters_done; });
    }
    rig.core->refreshes.take().succeed(makeSnapshot({}));
    drainEvents();
    ASSERT_EQ(rig.core->refreshes.size(), 1u) << "one waiting request, not one per ask";
    EXPECT_EQ(rig.refreshFlag(), "api");
    rig.core->refreshes.take().succeed(makeSnapshot({}));
    drainEvents();
    EXPECT_TRUE(rig.core->refreshes.empty());
    EXPECT_EQ(rig.probes("0"), c.probe ? 1 : 0);
    EXPECT_EQ(waiters_done, static_cast<int>(std::count(c.asks.begin(), c.asks.end(), Ask::Wait)));
  }
}

// The loop's tick finds a refresh running and does nothing. No extra refresh follows, and the next
// wait is set again.
TEST(RefreshLoop, TheLoopsTickWhileAUserRefreshRunsIsSkipped) {
  Rig rig;
  rig.model->start();
  rig.finishTick();
  rig.model->refreshAll();
  ASSERT_EQ(rig.core->refreshes.size(), 1u);
  rig.fireTimer();
  EXPECT_EQ(rig.core->refreshes.size(), 1u);
  rig.core->refreshes.take().succeed(makeSnapshot({}));
  drainEvents();
  EXPECT_TRUE(rig.core->refreshes.empty()) << "the skipped tick is not made up for";
  EXPECT_TRUE(rig.model->loopTimerForTest().isActive());
}

// Server profiles are taken from the core only when their number differs from the model's. The
// first refresh goes from none to one, so "b" is taken over.
TEST(RefreshLoop, TakesOverServerProfilesOnlyWhenTheirNumberChanged) {
  Rig rig;
  rig.core->servers_value = {{"b", "Beta", "https://b", std::nullopt, false}};
  rig.model->refresh(true);
  rig.finishTick();
  ASSERT_EQ(rig.model->servers().size(), 1u);
  rig.core->servers_value = {{"c", "Gamma", "https://c", std::nullopt, false}};
  rig.model->refresh(false);
  rig.finishTick();
  EXPECT_EQ(rig.model->servers()[0].id, "b") << "same number, other content: kept";
  rig.core->servers_value.push_back({"d", "Delta", "https://d", std::nullopt, false});
  rig.model->refresh(false);
  rig.finishTick();
  EXPECT_EQ(rig.model->servers().size(), 2u);
}

// With no core, the startup error is kept and the fallback settings apply. start() sets no timer,
// and refresh() calls its callback at once with no error.
TEST(RefreshLoop, WithoutACoreNothingStartsAndRefreshReturnsAtOnce) {
  auto model = AppModel::create(AppModel::Parts{nullptr, "Config kaputt", nullptr, nullptr});
  EXPECT_EQ(model->startupError(), "Config kaputt");
  EXPECT_EQ(model->settings(), fallbackSettings());
  EXPECT_EQ(model->settings().probe_ports, (std::vector<std::uint16_t>{22, 80, 443, 3389, 5900}));
  model->start();
  bool done = false;
  model->refresh(true, [&] { done = true; });
  EXPECT_TRUE(done);
  EXPECT_FALSE(model->loopTimerForTest().isActive());
  EXPECT_EQ(model->lastError(), std::nullopt);
}

} // namespace
} // namespace tdw::app::testing
