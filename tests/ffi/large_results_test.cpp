// Results of a large tailnet: megabytes cross in a large block that goes
// back through the buffer release, a large snapshot is written in slices
// side by side into the bytes a plain write gives, and a snapshot leaves its
// device list's storage for the next refresh once it is written.

// GCC 12 reports Asio's coroutine frame allocation as mismatched new/delete
// (a false positive: the frame's own operator new and delete are paired).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <exception>
#include <optional>
#include <string>

#include "ffi/buffer.h"
#include "ffi/future.h"
#include "ffi/large_buffers.h"
#include "snapshot_storage.h"

namespace tdw::ffi {
namespace {

#define TDW_FFI_GOLDEN_BUILDERS
#include "data/codec/golden_vectors.h"

namespace net = boost::asio;

// The bytes a snapshot task hands out: the body's snapshot written within
// the task.
std::vector<std::uint8_t> written_in_task(SharedSnapshot snapshot) {
  auto body = [](SharedSnapshot s) -> net::awaitable<SharedSnapshot> { co_return s; };
  net::io_context io;
  std::optional<OwnedBuffer> written;
  std::exception_ptr fault;
  net::co_spawn(io, WireResult<Snapshot>::in_task(body(std::move(snapshot))),
                [&](std::exception_ptr e, OwnedBuffer buffer) {
                  fault = e;
                  written = std::move(buffer);
                });
  io.run();
  if (fault) std::rethrow_exception(fault);
  const auto bytes = written->bytes();
  return {bytes.begin(), bytes.end()};
}

std::vector<std::uint8_t> written_plainly(const Snapshot& snapshot) {
  OwnedBuffer buffer(lower(snapshot));
  const auto bytes = buffer.bytes();
  return {bytes.begin(), bytes.end()};
}

TEST(LargeResults, ALargeSnapshotIsWrittenInSlicesIntoThePlainBytes) {
  for (std::size_t count : {std::size_t{3}, std::size_t{4096}, std::size_t{4097}, std::size_t{10'001}}) {
    Snapshot snapshot;
    for (std::size_t i = 0; i < count; ++i) {
      Device d = i % 3 == 0 ? fixture::full_device() : Device{};
      d.key = "hs/" + std::to_string(i);
      d.tags.assign(i % 4, "tag:t" + std::to_string(i));
      snapshot.devices.push_back(std::move(d));
    }
    snapshot.servers.resize(2);
    snapshot.servers[1].name = "zwei";
    snapshot.local.error = "Tailscale ist gestoppt";
    snapshot.updated_at = 1800000000;
    const std::vector<std::uint8_t> plain = written_plainly(snapshot);
    EXPECT_EQ(written_in_task(std::make_shared<const Snapshot>(std::move(snapshot))), plain) << count;
  }
}

TEST(LargeResults, MegabytesCrossInABlockThatTheBufferReleaseTakesBack) {
  const std::string text(3'000'000, 'x');
  const TidewellCoreBuffer big = lower(text);
  ASSERT_TRUE(well_formed(big));
  EXPECT_EQ(big.len, 4 + text.size());
  EXPECT_EQ(read_whole<std::string>({big.data, static_cast<std::size_t>(big.len)}), text);
  free_buffer(big);
  EXPECT_FALSE(large_buffers::give_back(big)) << "released once, and then no longer listed";
  {
    // A result that is dropped without being handed out (a future freed
    // before its result was taken) is released the same way.
    OwnedBuffer dropped(lower(text));
  }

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
  EXPECT_EQ(read_whole<Snapshot>(written_in_task(std::move(result))), copy);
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
