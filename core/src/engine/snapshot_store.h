#pragma once

// The engine's snapshot, kept for the core's operations and handed out to
// whoever reads it outside the lock (a refresh's or a probe's caller, the
// buffer that crosses the core API).
//
// A snapshot handed out never changes. A change made while none is out
// (the usual case when the user edits a device's metadata) is made in
// place, under the lock, instead of copying tens of megabytes of devices on
// the caller's thread; one made while a snapshot is out replaces the kept
// one with a changed copy.

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <shared_mutex>

#include "models.h"
#include "snapshot_storage.h"

namespace tdw::engine {

class SnapshotStore {
 public:
  // The kept snapshot, handed out; none before the first refresh.
  SharedSnapshot get() const;

  // Calls `f` with the kept snapshot (null before the first refresh) under
  // the read lock.
  template <class F>
  decltype(auto) read(F&& f) const {
    std::shared_lock lock(mutex_);
    return std::forward<F>(f)(static_cast<const Snapshot*>(kept_.get()));
  }

  // Keeps `snapshot` in place of the one kept and hands it out; the one it
  // replaces goes once the lock is let go.
  SharedSnapshot store(Snapshot snapshot);

  // Applies `change` to the kept snapshot; when it returns false (nothing
  // to change), the kept one stays as it was. Nothing happens before the
  // first refresh. A snapshot kept meanwhile by another task is changed in
  // turn, so that neither change is lost.
  void change(const std::function<bool(Snapshot&)>& change);

 private:
  // How many of the kept snapshot's hand-outs are still held.
  using OutCount = std::atomic<std::size_t>;

  static SharedSnapshot hand_out(const std::shared_ptr<Snapshot>& kept, const std::shared_ptr<OutCount>& out);

  mutable std::shared_mutex mutex_;
  std::shared_ptr<Snapshot> kept_;
  std::shared_ptr<OutCount> out_ = std::make_shared<OutCount>(0);
};

} // namespace tdw::engine
