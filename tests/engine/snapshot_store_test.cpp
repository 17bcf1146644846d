/*
 * Tests SnapshotStore's copy-on-write rule. change edits the kept snapshot in place while no
 * SharedSnapshot from get is held, and works on a new copy once one is out, so a handed-out
 * snapshot never changes. store replaces the kept snapshot, and read passes the current one to a
 * callback. A threaded test checks that readers see stable snapshots while a writer stores and
 * changes.
 */
#include "engine/snapshot_store.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace tdw::engine {
namespace {

Snapshot one_device(std::string name) {
  Snapshot s;
  Device d;
  d.key = "srv/1";
  d.name = std::move(name);
  s.devices.push_back(std::move(d));
  return s;
}

// Returns true because change's callback reports whether it changed anything.
bool rename(Snapshot& s, const std::string& name) {
  s.devices.at(0).name = name;
  return true;
}

TEST(SnapshotStore, ChangesInPlaceOnlyWhileNoneIsHandedOut) {
  SnapshotStore store;
  bool called = false;
  // With nothing stored, change never calls the callback.
  store.change([&](Snapshot&) { return called = true; });
  EXPECT_FALSE(called) << "none kept yet";
  EXPECT_EQ(store.get(), nullptr);

  // Only the raw pointer is kept, so no handle stays out and the next change may edit in place.
  const Snapshot* kept = store.store(one_device("a")).get();
  store.change([](Snapshot& s) { return rename(s, "b"); });
  EXPECT_EQ(store.get().get(), kept) << "no copy while none is out";
  EXPECT_EQ(store.get()->devices.at(0).name, "b");

  const SharedSnapshot out = store.get();
  store.change([](Snapshot& s) { return rename(s, "c"); });
  EXPECT_EQ(out->devices.at(0).name, "b") << "a snapshot handed out never changes";
  const SharedSnapshot changed = store.get();
  EXPECT_NE(changed.get(), out.get());
  EXPECT_EQ(changed->devices.at(0).name, "c");

  // The callback returns false, so the current snapshot stays the one get returns.
  store.change([](Snapshot& s) { return s.devices.at(0).name == "none"; }); // nothing to change
  EXPECT_EQ(store.get().get(), changed.get());
  EXPECT_EQ(store.read([](const Snapshot* s) { return s->devices.at(0).name; }), "c");
}

TEST(SnapshotStore, HandedOutSnapshotsStayUnchangedUnderConcurrentChanges) {
  SnapshotStore store;
  store.store(one_device("0"));
  // Every 50th round stores a fresh snapshot before renaming, so round 400 ends with the name
  // "400".
  std::thread writer([&] {
    for (int i = 1; i <= 400; ++i) {
      if (i % 50 == 0) store.store(one_device(std::to_string(i)));
      store.change([i](Snapshot& s) { return rename(s, std::to_string(i)); });
    }
  });
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&] {
      for (int i = 0; i < 400; ++i) {
        // Holding s, the name read before and after yielding must match despite the writer.
        const SharedSnapshot s = store.get();
        const std::string first = s->devices.at(0).name;
        std::this_thread::yield();
        EXPECT_EQ(s->devices.at(0).name, first);
      }
    });
  }
  writer.join();
  for (auto& t : readers) t.join();
  EXPECT_EQ(store.get()->devices.at(0).name, "400");
}

} // namespace
} // namespace tdw::engine
