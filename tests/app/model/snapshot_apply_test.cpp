// Applying snapshots: online-change notifications, the selection, and
// plain stores that bypass both; toasts and their timers.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "model/user_defaults.h"
#include "support/model_fixture.h"

namespace tdw::app::testing {
namespace {

// Every refresh here goes through the core's answer and the event loop, unlike setSnapshot, which
// stores directly.
class SnapshotApply : public ModelTest {
 protected:
  void refreshWith(std::vector<bn::Device> devices) {
    model().refresh(false);
    // Without a pending request, take() below would have nothing to answer.
    ASSERT_FALSE(core().refreshes.empty());
    core().refreshes.take().succeed(makeSnapshot(std::move(devices)));
    drainEvents();
  }
  // meta.notify set to true marks the device as watched for online changes.
  static bn::Device watched(const std::string& key, const std::string& name, bool online) {
    bn::Device d = makeDevice(key, name, online);
    d.meta.notify = true;
    return d;
  }
};

// The notification's id is "status-" plus the key, its title is the name, and its body names the
// change.
TEST_F(SnapshotApply, NotifiesOnlyRealOnlineChangesOfWatchedDevices) {
  bn::Device plain = makeDevice("hs/3", "plain", true);
  refreshWith({watched("hs/1", "nas", true), plain});
  EXPECT_TRUE(notifier().posted.empty()) << "nothing for the first snapshot";

  plain.online = false;
  // Three changes here: hs/1 goes offline and is watched, plain goes offline but is unwatched, and
  // hs/2 is new. Only hs/1 posts.
  refreshWith({watched("hs/1", "nas", false), plain, watched("hs/2", "new", true)});
  ASSERT_EQ(notifier().posted.size(), 1u) << "not for an unwatched or newly seen device";
  EXPECT_EQ(notifier().posted[0], (PostedNotification{"status-hs/1", "nas", "ist offline gegangen"}));

  refreshWith({watched("hs/1", "nas", false), plain, watched("hs/2", "new", true)});
  EXPECT_EQ(notifier().posted.size(), 1u) << "an equal snapshot posts nothing";

  refreshWith({watched("hs/1", "nas", true), plain, watched("hs/2", "new", true)});
  ASSERT_EQ(notifier().posted.size(), 2u);
  EXPECT_EQ(notifier().posted[1].body, "ist jetzt online");
}

TEST_F(SnapshotApply, AChangeIsNotifiedEvenWhenAPlainStoreCameInBetween) {
  refreshWith({watched("hs/1", "nas", true)});
  // A probe or a saved device stores the core's snapshot directly, already
  // showing the device offline.
  model().setSnapshot(makeSnapshot({watched("hs/1", "nas", false)}));
  EXPECT_TRUE(notifier().posted.empty());
  refreshWith({watched("hs/1", "nas", false)});
  ASSERT_EQ(notifier().posted.size(), 1u);
  EXPECT_EQ(notifier().posted[0].body, "ist offline gegangen");
}

TEST_F(SnapshotApply, FavouritesNotifyOnlyWhileNotifyFavoritesIsOn) {
  bn::Device fav = makeDevice("hs/1", "fav", true);
  fav.meta.favorite = true;
  refreshWith({fav});
  fav.online = false;
  refreshWith({fav});
  EXPECT_TRUE(notifier().posted.empty());
  // setBool gives no error on success. From now on, favourites count as watched.
  ASSERT_EQ(defaults::setBool(defaults::kNotifyFavorites, true), std::nullopt);
  fav.online = true;
  refreshWith({fav});
  EXPECT_EQ(notifier().posted.size(), 1u);
}

// The selection follows the key, so a renamed device stays selected.
TEST_F(SnapshotApply, SelectionIsClearedOnlyWhenItsDeviceIsGone) {
  refreshWith({makeDevice("hs/1", "a"), makeDevice("hs/2", "b")});
  model().setSelection("hs/2");
  refreshWith({makeDevice("hs/1", "a"), makeDevice("hs/2", "b2")});
  EXPECT_EQ(model().selection(), "hs/2");
  refreshWith({makeDevice("hs/1", "a")});
  EXPECT_EQ(model().selection(), std::nullopt);
}

// Both signals fire only when the stored value actually changes: a second equal snapshot or search
// text emits nothing.
TEST_F(SnapshotApply, ObserversHearOnlyRealChanges) {
  int changes = 0;
  QObject::connect(&model(), &AppModel::snapshotChanged, [&] { ++changes; });
  refreshWith({makeDevice("hs/1", "a")});
  refreshWith({makeDevice("hs/1", "a")});
  EXPECT_EQ(changes, 1);
  int searches = 0;
  QObject::connect(&model(), &AppModel::searchChanged, [&] { ++searches; });
  model().setSearch("web");
  model().setSearch("web");
  EXPECT_EQ(searches, 1);
}

// A large tailnet's snapshot is read a slice at a time before it is shown
// (forced here for a few devices): until then the snapshot before stays
// shown; what is notified and counted is what a snapshot taken in at once
// gives, also when a newer snapshot overtakes one still being read.
TEST_F(SnapshotApply, ALargeSnapshotIsReadInSlicesBeforeItIsShown) {
  // Forces sliced reading for this handful of devices.
  model().setApplySlicingForTest(2, 1, true);
  const auto deliver = [this](std::vector<bn::Device> devices) {
    model().refresh(false);
    core().refreshes.take().succeed(makeSnapshot(std::move(devices)));
    QCoreApplication::sendPostedEvents(); // the completion, without a turn of reading
  };
  const auto readAll = [this] {
    // Up to 100 event-loop turns are allowed for the slices; a model still reading after that
    // fails the case.
    for (int turn = 0; turn < 100 && model().applying(); ++turn) QCoreApplication::processEvents();
    ASSERT_FALSE(model().applying());
  };
  bn::Device tagged = makeDevice("hs/4", "tagged", true);
  tagged.tags = {"tag:web"};
  bn::Device self = makeDevice("hs/5", "me", true);
  self.is_self = true;

  deliver({watched("hs/1", "nas", true), watched("hs/2", "pi", true), makeDevice("hs/3", "plain", false), tagged,
           self});
  EXPECT_TRUE(model().applying());
  EXPECT_FALSE(model().snapshot());
  readAll();
  ASSERT_TRUE(model().snapshot());
  // Online devices other than self are hs/1, hs/2 and hs/4, giving 3. Peers are all five minus
  // self, giving 4. Alice has hs/1, hs/2, hs/3 and self, the untagged devices, giving 4.
  EXPECT_EQ(model().onlineCount(), 3);
  EXPECT_EQ(model().peerCount(), 4);
  EXPECT_EQ(model().tags("hs"), (std::vector<std::pair<std::string, int>>{{"tag:web", 1}}));
  EXPECT_EQ(model().users("hs"), (std::vector<std::pair<std::string, int>>{{"alice", 4}}));

  // hs/3 is dropped and hs/1 goes offline; once read, online drops to hs/2 and hs/4.
  deliver({watched("hs/1", "nas", false), watched("hs/2", "pi", true), tagged, self});
  EXPECT_EQ(model().snapshot()->devices.size(), 5u) << "the snapshot before is shown while reading";
  readAll();
  EXPECT_EQ(model().snapshot()->devices.size(), 4u);
  ASSERT_EQ(notifier().posted.size(), 1u);
  EXPECT_EQ(notifier().posted[0], (PostedNotification{"status-hs/1", "nas", "ist offline gegangen"}));
  EXPECT_EQ(model().onlineCount(), 2);

  // Overtaken before it was read: the newer one is compared with the
  // snapshot shown, so neither change is lost.
  deliver({watched("hs/1", "nas", true), watched("hs/2", "pi", true), tagged, self});
  deliver({watched("hs/1", "nas", true), watched("hs/2", "pi", false), tagged, self});
  readAll();
  ASSERT_EQ(notifier().posted.size(), 3u);
  EXPECT_EQ(notifier().posted[1], (PostedNotification{"status-hs/1", "nas", "ist jetzt online"}));
  EXPECT_EQ(notifier().posted[2], (PostedNotification{"status-hs/2", "pi", "ist offline gegangen"}));
  // devices[1] is hs/2 from the last delivery, so the newest snapshot is the one shown.
  EXPECT_FALSE(model().snapshot()->devices[1].online);
}

// A plain toast gets 2500 ms and an error toast 5000 ms. The timer restarts with each new toast.
TEST_F(SnapshotApply, ANewToastReplacesTheOldAndGetsItsOwnFullTime) {
  model().showToast("Eins", false);
  const QUuid first = model().toast()->id;
  EXPECT_EQ(model().toastTimerForTest().interval(), 2500);
  model().showToast("Zwei", true);
  ASSERT_TRUE(model().toast());
  EXPECT_EQ(model().toast()->message, "Zwei");
  EXPECT_TRUE(model().toast()->is_error);
  EXPECT_NE(model().toast()->id, first);
  EXPECT_EQ(model().toastTimerForTest().interval(), 5000);
  EXPECT_TRUE(model().toastTimerForTest().isActive());
  model().showToast("Zwei", true);
  EXPECT_NE(model().toast()->id, first) << "the same text again is a new toast";

  // Firing the timeout by hand clears the toast without waiting.
  model().toastTimerForTest().stop();
  emit model().toastTimerForTest().timeout({});
  EXPECT_EQ(model().toast(), std::nullopt);
}

} // namespace
} // namespace tdw::app::testing
