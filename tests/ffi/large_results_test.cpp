// Results of a large tailnet: megabytes cross in a large block that goes
// back through the buffer release, and a snapshot leaves its device list's
// storage for the next refresh once it is written.

#include <gtest/gtest.h>

#include <string>

#include "ffi/buffer.h"
#include "ffi/future.h"
#include "ffi/large_buffers.h"
#include "snapshot_storage.h"

namespace tdw::ffi {
namespace {

TEST(LargeResults, MegabytesCrossInABlockThatTheBufferReleaseTakesBack) {
  const std::string text(3'000'000, 'x');
  const TidewellCoreBuffer big = lower(text);
  ASSERT_TRUE(well_formed(big));
  EXPECT_EQ(big.len, 4 + text.size());
  EXPECT_EQ(read_whole<std::string>({big.data, static_cast<std::size_t>(big.len)}), text);
  free_buffer(big);
  EXPECT_FALSE(large_buffers::give_back(big)) << "released once, and then no longer listed";

  // Below a megabyte a result is an ordinary allocation.
  const TidewellCoreBuffer small = lower(std::string(1000, 'y'));
  EXPECT_FALSE(large_buffers::give_back(small));
  free_buffer(small);
}

TEST(LargeResults, ASharedSnapshotLeavesItsDeviceStorageOnceItsLastHolderLetsGo) {
  (void)snapshot_storage::take(); // whatever an earlier test left
  Snapshot snapshot;
  snapshot.devices.resize(3);
  snapshot.devices[1].key = "hs/2";
  snapshot.devices.reserve(50);
  const Snapshot copy = snapshot;
  SharedSnapshot kept = snapshot_storage::share(std::move(snapshot)); // as the engine keeps it
  SharedSnapshot result = kept;                                        // as a refresh hands it out
  const TidewellCoreBuffer buffer = WireResult<Snapshot>::lower_value(result);
  result.reset();
  EXPECT_EQ(read_whole<Snapshot>({buffer.data, static_cast<std::size_t>(buffer.len)}), copy);
  free_buffer(buffer);
  EXPECT_EQ(snapshot_storage::take().capacity(), 0u) << "still kept by the engine";
  EXPECT_EQ(kept->devices, copy.devices);

  kept.reset();
  const std::vector<Device> storage = snapshot_storage::take();
  EXPECT_EQ(storage, copy.devices) << "kept with its devices, to be built over";
  EXPECT_GE(storage.capacity(), 50u);
  EXPECT_EQ(snapshot_storage::take().capacity(), 0u) << "kept once";
}

} // namespace
} // namespace tdw::ffi
