/*
 * Tests that Keychain's cache stays equal to the underlying store when operations overlap, fail or
 * run from many threads. Rig wires a Keychain over a ProbeStore, which counts reads and fails on
 * demand, then a GatedStore, which can park the next operation of a chosen kind, then a
 * MemoryStore. After each scenario the cached answer from get_raw is compared with a direct read
 * of the MemoryStore.
 */
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <random>
#include <thread>
#include <vector>

#include "error.h"
#include "keychain/keychain.h"
#include "keychain/memory.h"
#include "support/keychain_test_stores.h"

namespace tdw::keychain {
namespace {

using Op = GatedStore::Op;

// Keychain -> ProbeStore -> GatedStore -> MemoryStore
struct Rig {
  std::shared_ptr<MemoryStore> memory = std::make_shared<MemoryStore>();
  std::shared_ptr<GatedStore> gate = std::make_shared<GatedStore>(memory);
  // Points into the ProbeStore that the Keychain owns, so it is valid only while keychain lives.
  ProbeStore* calls = nullptr;
  std::unique_ptr<Keychain> keychain;

  Rig() {
    // The raw pointer is taken before ownership moves into the Keychain.
    auto probe = std::make_unique<ProbeStore>(gate);
    calls = probe.get();
    keychain = std::make_unique<Keychain>(std::move(probe));
  }
};

// One operation of the keychain parks inside the store after it has done its
// work there; another operation on the same account runs to its end; then the
// first finishes. Whatever the order, the cache must end equal to the store.
TEST(KeychainCache, OverlappingOperationsLeaveTheCacheEqualToTheStore) {
  using Call = std::function<void(Keychain&)>;
  const std::string account = "dev|kunden/1|ssh";
  const Call read = [&](Keychain& k) { (void)k.get_raw(account); };
  const Call write_old = [&](Keychain& k) { k.set_raw(account, "alt"); };
  const Call write_new = [&](Keychain& k) { k.set_raw(account, "neu"); };
  const Call remove = [&](Keychain& k) { k.remove(account); };
  struct Case {
    const char* name;
    bool stored_before;
    Op held;
    Call first;  // parks after reaching the store
    Call second; // runs meanwhile
  };
  const Case cases[] = {
      {"read, then a write lands", true, Op::Read, read, write_new},
      {"read, then a delete lands", true, Op::Read, read, remove},
      {"read of a missing item, then a write lands", false, Op::Read, read, write_new},
      {"write, then another write lands", true, Op::Write, write_old, write_new},
      {"delete, then a write lands", true, Op::Remove, remove, write_new},
      {"write, then a delete lands", false, Op::Write, write_new, remove},
      {"write, then a read runs", false, Op::Write, write_new, read},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    if (c.stored_before) rig.memory->write(account, "alt");
    // Every case starts from a fresh Rig so no cache state leaks between cases.
    rig.gate->hold_next(c.held);
    auto first = std::async(std::launch::async, [&] { c.first(*rig.keychain); });
    // Blocks until the first call is parked, so the second call really runs inside the first one's
    // store operation.
    rig.gate->wait_until_held();
    c.second(*rig.keychain);
    rig.gate->release();
    first.get();
    EXPECT_EQ(rig.keychain->get_raw(account), rig.memory->read(account));
  }
}

// A read parks in the store, and then a write to the same account completes.
TEST(KeychainCache, ReadOverlappingAWriteAnswersWithTheWrittenData) {
  Rig rig;
  rig.memory->write("a", "alt");
  rig.gate->hold_next(Op::Read);
  auto reader = std::async(std::launch::async, [&] { return rig.keychain->get_raw("a"); });
  rig.gate->wait_until_held();
  rig.keychain->set_raw("a", "neu");
  rig.gate->release();
  // The parked read answers with the newer data, and the store was read only once in total.
  EXPECT_EQ(reader.get(), "neu");
  EXPECT_EQ(rig.calls->reads(), 1);
}

TEST(KeychainCache, FailuresLeaveTheCacheAsItWas) {
  Rig rig;
  rig.keychain->set_raw("a", "alt");
  // From here every store call fails, and each keychain call must throw a CoreError of kind
  // Keychain.
  rig.calls->set_failing(true);

  for (const auto& call : std::vector<std::function<void()>>{
           [&] { rig.keychain->set_raw("a", "neu"); },
           [&] { rig.keychain->remove("a"); },
           [&] { (void)rig.keychain->get_raw("b"); },
       }) {
    try {
      call();
      ADD_FAILURE() << "no error";
    } catch (const CoreError& e) {
      EXPECT_EQ(e.kind(), ErrorKind::Keychain);
    }
  }
  EXPECT_EQ(rig.keychain->get_raw("a"), "alt"); // still served from the cache

  rig.calls->set_failing(false);
  rig.memory->write("b", "da");
  // The store changed behind the cache, and seeing the new value proves the failed read left no
  // entry.
  EXPECT_EQ(rig.keychain->get_raw("b"), "da"); // the failed read cached nothing
}

// Six threads each run 3000 random reads, writes and removes on three accounts. Each generator is
// seeded with its thread number, so every thread draws the same sequence on each run.
TEST(KeychainCache, ConcurrentUseEndsEqualToTheStore) {
  Rig rig;
  const std::vector<std::string> accounts = {"a", "b", "c"};
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937 random(t);
      for (int i = 0; i < 3000; ++i) {
        const std::string& account = accounts[random() % accounts.size()];
        switch (random() % 3) {
          case 0: (void)rig.keychain->get_raw(account); break;
          case 1: rig.keychain->set_raw(account, std::to_string(t) + "/" + std::to_string(i)); break;
          default: rig.keychain->remove(account); break;
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (const std::string& account : accounts)
    EXPECT_EQ(rig.keychain->get_raw(account), rig.memory->read(account)) << account;
}

} // namespace
} // namespace tdw::keychain
