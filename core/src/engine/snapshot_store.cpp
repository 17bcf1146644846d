#include "engine/snapshot_store.h"

#include <mutex>
#include <utility>

namespace tdw::engine {
SharedSnapshot SnapshotStore::hand_out(const std::shared_ptr<Snapshot>& kept, const std::shared_ptr<OutCount>& out) {
  out->fetch_add(1, std::memory_order_relaxed);
  // The count drops (releasing what its holder read) before the hand-out's
  // share of the snapshot goes.
  struct Release {
    std::shared_ptr<Snapshot> kept;
    std::shared_ptr<OutCount> out;
    void operator()(const Snapshot*) const noexcept { out->fetch_sub(1, std::memory_order_release); }
  };
  return SharedSnapshot(kept.get(), Release{kept, out});
}

SharedSnapshot SnapshotStore::get() const {
  std::shared_lock lock(mutex_);
  if (!kept_) return nullptr;
  return hand_out(kept_, out_);
}

SharedSnapshot SnapshotStore::store(Snapshot snapshot) {
  std::shared_ptr<Snapshot> kept = snapshot_storage::share(std::move(snapshot));
  auto out = std::make_shared<OutCount>(0);
  SharedSnapshot shared = hand_out(kept, out);
  std::unique_lock lock(mutex_);
  std::swap(kept_, kept);
  std::swap(out_, out);
  lock.unlock();
  // The snapshot replaced goes here, outside the lock.
  return shared;
}

void SnapshotStore::change(const std::function<bool(Snapshot&)>& change) {
  {
    std::unique_lock lock(mutex_);
    if (!kept_) return;
    // None out: no one reads the kept snapshot outside the lock, and none
    // can be handed out before the lock is let go.
    if (out_->load(std::memory_order_acquire) == 0) {
      change(*kept_);
      return;
    }
  }
  for (;;) {
    // Held while it is copied: the kept one cannot change in place meanwhile.
    const SharedSnapshot before = get();
    if (!before) return;
    Snapshot changed = *before;
    if (!change(changed)) return;
    std::shared_ptr<Snapshot> after = snapshot_storage::share(std::move(changed));
    auto out = std::make_shared<OutCount>(0);
    std::unique_lock lock(mutex_);
    if (kept_.get() != before.get()) continue; // kept anew meanwhile: change that one
    std::swap(kept_, after);
    std::swap(out_, out);
    lock.unlock();
    return; // the snapshot replaced goes with `after`, outside the lock
  }
}

} // namespace tdw::engine
