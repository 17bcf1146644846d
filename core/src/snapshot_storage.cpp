#include "snapshot_storage.h"

#include <mutex>
#include <utility>

namespace tdw::snapshot_storage {
namespace {

struct Kept {
  std::mutex mutex;
  std::vector<Device> devices;
};

Kept& kept() {
  // Deliberately leaked: snapshots may be handed on while the process ends.
  static Kept* k = new Kept;
  return *k;
}

} // namespace

void give_back(Snapshot&& snapshot) noexcept {
  std::vector<Device> devices = std::move(snapshot.devices);
  Kept& k = kept();
  std::lock_guard lock(k.mutex);
  std::swap(devices, k.devices);
  // The list kept before is freed once the lock is let go.
}

std::shared_ptr<Snapshot> share(Snapshot snapshot) {
  return std::shared_ptr<Snapshot>(new Snapshot(std::move(snapshot)), [](Snapshot* shared) {
    give_back(std::move(*shared));
    delete shared;
  });
}

std::vector<Device> take() noexcept {
  Kept& k = kept();
  std::lock_guard lock(k.mutex);
  return std::exchange(k.devices, {});
}

} // namespace tdw::snapshot_storage
