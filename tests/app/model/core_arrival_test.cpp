// A core that arrives after the model: the model waits for it, takes over
// its settings and profiles, starts the refresh loop asked for before, and
// runs what waited for it; the starter hands the core from its thread to the
// main thread.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QThread>
#include <condition_variable>
#include <mutex>

#include "model/core_starter.h"
#include "support/model_fixture.h"

namespace tdw::app::testing {
namespace {

// Tests an AppModel that starts without a core. Until the core arrives, the model reports
// coreStarting, uses fallbackSettings, and holds start, refresh and the whenSnapshot/whenCore
// waiters without touching the fake core. takeCore then delivers either the core or a start error;
// the test shows that a second delivery changes nothing. CoreStarter runs its maker on another
// thread and hands the result to whenReady on the main thread, whether the result is made before
// or after the request, and runs nothing once the context object is gone. Gate holds a maker until
// the test lets it finish.
class CoreArrival : public ModelTest {};

TEST(FallbackSettings, AreTheCoreDefaultsWithTheFiveCommonProbePorts) {
  const bn::Settings fallback = fallbackSettings();
  EXPECT_EQ(fallback.probe_ports, (decltype(fallback.probe_ports){22, 80, 443, 3389, 5900}));
  // The default ports are put back in the copy, so the comparison covers every other field.
  bn::Settings rest = fallback;
  rest.probe_ports = bn::Settings::defaults().probe_ports;
  EXPECT_EQ(rest, bn::Settings::defaults()) << "every other field is the core's default";
}

TEST_F(CoreArrival, TheModelWaitsForTheCoreThenTakesItsStateAndStartsTheLoop) {
  // These are set on the fake core before the model exists; they should reach the model only with
  // the hand-over.
  core().settings_value.refresh_interval_secs = 42;
  core().servers_value = {{"a", "Alpha", "https://a", std::nullopt, true}};
  AppModel& m = modelWaitingForCore();
  EXPECT_TRUE(m.coreStarting());
  EXPECT_EQ(m.core(), nullptr);
  EXPECT_EQ(m.startupError(), std::nullopt);
  EXPECT_EQ(m.settings(), fallbackSettings());

  // start, both waiters and refresh are all asked for before there is a core, and none of them may
  // reach the fake core yet.
  m.start();
  bool snapshot_ready = false;
  m.whenSnapshot([&] { snapshot_ready = true; });
  bool core_ready = false;
  m.whenCore([&] { core_ready = true; });
  m.refresh(true);
  EXPECT_TRUE(core().log.empty()) << "nothing reaches a core that is not there";
  EXPECT_FALSE(snapshot_ready);
  EXPECT_FALSE(core_ready);

  QSignalSpy core_changed(&m, &AppModel::coreChanged);
  QSignalSpy settings_changed(&m, &AppModel::settingsChanged);
  QSignalSpy servers_changed(&m, &AppModel::serversChanged);
  // handOverCore delivers the fake core; each of the three spied signals fires exactly once.
  handOverCore();
  EXPECT_FALSE(m.coreStarting());
  EXPECT_NE(m.core(), nullptr);
  EXPECT_EQ(core_changed.count(), 1);
  EXPECT_EQ(settings_changed.count(), 1);
  EXPECT_EQ(servers_changed.count(), 1);
  EXPECT_EQ(m.settings().refresh_interval_secs, 42u);
  ASSERT_EQ(m.servers().size(), 1u);
  EXPECT_TRUE(core_ready);

  // The loop's first tick is the one refresh; the snapshot waiter waits for it.
  ASSERT_EQ(core().refreshes.size(), 1u);
  EXPECT_EQ(core().refreshes.front().args[0], "api");
  EXPECT_FALSE(snapshot_ready);
  // Only a completed refresh that carries a snapshot runs the snapshot waiter, and it does so once
  // events are drained.
  core().refreshes.take().succeed(makeSnapshot({makeDevice("hs/1", "web-01")}));
  drainEvents();
  EXPECT_TRUE(snapshot_ready);
  ASSERT_TRUE(m.snapshot().has_value());

  // A second hand-over changes nothing.
  m.takeCore(AppModel::CoreStart{nullptr, std::string("spät")});
  // A later CoreStart with a null core and an error text sets no startup error and emits no
  // coreChanged.
  EXPECT_EQ(m.startupError(), std::nullopt);
  EXPECT_EQ(core_changed.count(), 1);
}

TEST_F(CoreArrival, ACoreThatFailsToStartEndsTheWaitWithTheReason) {
  AppModel& m = modelWaitingForCore();
  m.start();
  int waiters_run = 0;
  m.whenSnapshot([&] { ++waiters_run; });
  m.whenCore([&] { ++waiters_run; });
  QSignalSpy core_changed(&m, &AppModel::coreChanged);
  // A failed start ends the wait: there is no core, the reason becomes startupError, and both
  // waiters still run.
  m.takeCore(AppModel::CoreStart{nullptr, std::string("Konfiguration kaputt")});
  EXPECT_FALSE(m.coreStarting());
  EXPECT_EQ(m.startupError(), "Konfiguration kaputt");
  EXPECT_EQ(core_changed.count(), 1);
  EXPECT_EQ(waiters_run, 2);
  // The settings stay at the fallback, and the refresh loop asked for by start never begins.
  EXPECT_EQ(m.settings(), fallbackSettings());
  EXPECT_FALSE(m.isRefreshing());
  EXPECT_FALSE(m.loopTimerForTest().isActive());
}

// A core maker that the test lets finish.
struct Gate {
  // opened is set under the lock, then every waiter is woken.
  void open() {
    std::lock_guard lock(mutex);
    opened = true;
    changed.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex);
    // The predicate guards against spurious wakeups and returns at once if open came first.
    changed.wait(lock, [this] { return opened; });
  }
  std::mutex mutex;
  std::condition_variable changed;
  bool opened = false;
};

// A CoreStart with no core and only an error text is enough to follow the delivery.
AppModel::CoreStart failedStart(const std::string& why) { return AppModel::CoreStart{nullptr, why}; }

TEST(CoreStarter, HandsTheResultToTheMainThreadWhenItArrivesLater) {
  Gate gate;
  QThread* made_on = nullptr;
  // The maker blocks on the gate and records the thread it ran on.
  CoreStarter starter([&] {
    gate.wait();
    made_on = QThread::currentThread();
    return failedStart("gemacht");
  });
  QObject context;
  std::optional<std::string> got;
  QThread* delivered_on = nullptr;
  starter.whenReady(context, [&](AppModel::CoreStart start) {
    got = start.error;
    delivered_on = QThread::currentThread();
  });
  // Before the gate opens, draining events delivers nothing.
  drainEvents();
  EXPECT_FALSE(got.has_value());
  gate.open();
  // Polls up to 500 times with 10 ms sleeps, about five seconds, draining events so the queued
  // delivery can run on this thread.
  for (int i = 0; i < 500 && !got; ++i) {
    QThread::msleep(10);
    drainEvents();
  }
  EXPECT_EQ(got, "gemacht");
  EXPECT_EQ(delivered_on, QThread::currentThread());
  EXPECT_NE(made_on, QThread::currentThread());
}

TEST(CoreStarter, AResultMadeBeforeAnyoneAskedIsHandedOver) {
  Gate made;
  CoreStarter starter([&] {
    made.open();
    return failedStart("schon da");
  });
  // The test waits until the maker has run, so the result exists before whenReady is called.
  made.wait();
  QObject context;
  std::optional<std::string> got;
  starter.whenReady(context, [&](AppModel::CoreStart start) { got = start.error; });
  for (int i = 0; i < 500 && !got; ++i) {
    drainEvents();
    if (!got) QThread::msleep(10);
  }
  EXPECT_EQ(got, "schon da");
}

TEST(CoreStarter, NothingRunsOnceTheContextIsGone) {
  Gate gate;
  bool ran = false;
  {
    CoreStarter starter([&] {
      gate.wait();
      return failedStart("zu spät");
    });
    {
      QObject context;
      // context is destroyed at the end of this block, before the maker is allowed to finish.
      starter.whenReady(context, [&](AppModel::CoreStart) { ran = true; });
    }
    gate.open();
  } // waits for the thread
  drainEvents();
  // Draining after the starter is gone runs nothing, because the callback was tied to the
  // destroyed context.
  EXPECT_FALSE(ran);
}

} // namespace
} // namespace tdw::app::testing
