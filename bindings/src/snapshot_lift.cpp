// Snapshots from the core read into storage the user interface handed back:
// the device list of a large tailnet is tens of megabytes, which a list read
// afresh for every refresh would fault in page by page, and its devices'
// texts are read over the ones a replaced snapshot's devices hold, so that
// most of them need no memory of their own again. A large device list is
// read in slices side by side. The snapshot the core keeps, read back after
// a change of a device's details, is read the same way.

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <span>
#include <system_error>
#include <thread>
#include <type_traits>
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

namespace {

// A large device list is read in slices side by side: one pass finds where
// each slice begins, then threads of their own read the slices.
constexpr std::size_t kLiftSlice = 4096;
constexpr std::size_t kSideBySideFrom = 2 * kLiftSlice;
constexpr unsigned kMostHelpers = 7;

void lift_devices(ByteReader& reader, std::span<const std::uint8_t> bytes, std::vector<Device>& devices) {
  ByteReader after_count = reader;
  const std::size_t count = after_count.read_length();
  if (count < kSideBySideFrom) {
    decode_into(reader, devices);
    return;
  }
  reader = after_count;
  std::vector<std::size_t> starts; // of each slice, and the end of the last
  starts.reserve(count / kLiftSlice + 2);
  for (std::size_t i = 0; i < count; ++i) {
    if (i % kLiftSlice == 0) starts.push_back(bytes.size() - reader.remaining());
    wire::Skip<Device>::over(reader);
  }
  starts.push_back(bytes.size() - reader.remaining());
  devices.resize(count);

  const std::size_t slices = starts.size() - 1;
  std::vector<std::exception_ptr> faults(slices);
  std::atomic<std::size_t> next{0};
  auto read_slices = [&] {
    for (std::size_t k = next++; k < slices; k = next++) {
      try {
        ByteReader part(bytes.subspan(starts[k], starts[k + 1] - starts[k]));
        const std::size_t end = std::min(count, (k + 1) * kLiftSlice);
        for (std::size_t i = k * kLiftSlice; i < end; ++i) decode_into(part, devices[i]);
        if (part.remaining() != 0) throw BoundaryFault(BoundaryFault::Kind::IncompleteData);
      } catch (...) {
        faults[k] = std::current_exception();
      }
    }
  };
  {
    const unsigned processors = std::max(1U, std::thread::hardware_concurrency());
    const auto helper_count = static_cast<std::size_t>(std::min(processors - 1, kMostHelpers));
    std::vector<std::jthread> helpers;
    try {
      for (std::size_t h = 0; h < std::min(helper_count, slices - 1); ++h) helpers.emplace_back(read_slices);
    } catch (const std::system_error&) {
      // No more threads to be had: the ones started and this one read it all.
    }
    read_slices();
  } // the helpers have ended
  for (const std::exception_ptr& fault : faults) {
    if (fault) std::rethrow_exception(fault);
  }
}

Snapshot read_snapshot(ByteReader& reader, std::span<const std::uint8_t> bytes) {
  Snapshot value;
  value.devices = take_kept();
  wire::Fields<Snapshot>::each(value, [&](auto& field) {
    if constexpr (std::is_same_v<std::remove_cvref_t<decltype(field)>, std::vector<Device>>) {
      lift_devices(reader, bytes, field);
    } else {
      decode_into(reader, field);
    }
  });
  return value;
}

} // namespace

template <>
Snapshot lift<Snapshot>(TidewellCoreBuffer buffer) {
  return lift_whole(buffer, read_snapshot);
}

template <>
std::optional<Snapshot> lift<std::optional<Snapshot>>(TidewellCoreBuffer buffer) {
  return lift_whole(buffer, [](ByteReader& reader, std::span<const std::uint8_t> bytes) {
    std::optional<Snapshot> value;
    switch (reader.read_int<std::uint8_t>()) {
      case 0: break;
      case 1: value = read_snapshot(reader, bytes); break;
      default: reader.fail_option_tag();
    }
    return value;
  });
}

} // namespace tdw::bindings
