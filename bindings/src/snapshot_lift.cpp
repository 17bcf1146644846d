// Snapshots from the core read into storage the user interface handed back:
// the device list of a large tailnet is tens of megabytes, which a list read
// afresh for every refresh would fault in page by page, and its devices'
// texts are read over the ones a replaced snapshot's devices hold, so that
// most of them need no memory of their own again.

#include <mutex>
#include <utility>
#include <vector>

#include "buffers.h"
#include "record_layout.h"

namespace tdw::bindings {
namespace {

struct Kept {
  std::mutex mutex;
  std::vector<Device> devices; // a replaced snapshot's, to be read over
};

Kept& kept() {
  // Deliberately leaked: snapshots may be handed back while the process ends.
  static Kept* k = new Kept;
  return *k;
}

std::vector<Device> take_kept() noexcept {
  Kept& k = kept();
  std::lock_guard lock(k.mutex);
  return std::exchange(k.devices, {});
}

} // namespace

void recycleSnapshot(Snapshot snapshot) noexcept {
  std::vector<Device> devices = std::move(snapshot.devices);
  Kept& k = kept();
  std::lock_guard lock(k.mutex);
  std::swap(devices, k.devices);
  // The list kept before is freed once the lock is let go.
}

template <>
Snapshot lift<Snapshot>(TidewellCoreBuffer buffer) {
  OwnedBuffer owned(buffer);
  if (!owned.has_data()) fatal("a buffer from the core has no data");
  ByteReader reader(owned.bytes());
  Snapshot value;
  value.devices = take_kept();
  decode_into(reader, value);
  if (reader.remaining() != 0) throw BoundaryFault(BoundaryFault::Kind::IncompleteData);
  return value;
}

} // namespace tdw::bindings
