// GCC 12 reports Asio's coroutine frame allocation as mismatched new/delete
// (a false positive: the frame's own operator new and delete are paired).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "ffi/snapshot_lowering.h"

#include <algorithm>
#include <functional>
#include <span>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "engine/compute.h"
#include "ffi/codec.h"
#include "ffi/wire.h"

namespace tdw::ffi {
namespace {

// A few milliseconds of writing each.
constexpr std::size_t kSliceDevices = 4096;

std::span<const Device> slice(const std::vector<Device>& devices, std::size_t i) {
  const std::size_t first = i * kSliceDevices;
  return std::span<const Device>(devices).subspan(first, std::min(kSliceDevices, devices.size() - first));
}

} // namespace

boost::asio::awaitable<OwnedBuffer> lower_side_by_side(const Snapshot& snapshot) {
  const std::vector<Device>& devices = snapshot.devices;
  if (devices.size() <= kSliceDevices) co_return OwnedBuffer(lower(snapshot));

  const std::size_t slices = (devices.size() + kSliceDevices - 1) / kSliceDevices;
  std::vector<std::size_t> sizes(slices);
  const std::function<void(std::size_t)> count = [&](std::size_t i) {
    SizeCounter counter;
    for (const Device& d : slice(devices, i)) encode(counter, d);
    sizes[i] = counter.size();
  };
  co_await engine::side_by_side(slices, count);

  std::vector<std::size_t> offsets(slices); // of each slice in the device part
  std::size_t device_bytes = 0;
  for (std::size_t i = 0; i < slices; ++i) {
    offsets[i] = device_bytes;
    device_bytes += sizes[i];
  }
  // The snapshot's other fields are written in their places as they are.
  SizeCounter total;
  wire::Fields<Snapshot>::each(snapshot, [&](const auto& field) {
    if constexpr (std::is_same_v<std::remove_cvref_t<decltype(field)>, std::vector<Device>>) {
      total.put_length(field.size());
    } else {
      encode(total, field);
    }
  });

  Writer w;
  w.reserve(total.size() + device_bytes);
  std::span<std::uint8_t> device_part;
  wire::Fields<Snapshot>::each(snapshot, [&](const auto& field) {
    if constexpr (std::is_same_v<std::remove_cvref_t<decltype(field)>, std::vector<Device>>) {
      w.put_length(field.size());
      device_part = w.extend(device_bytes);
    } else {
      encode(w, field);
    }
  });
  std::vector<char> wrote_all(slices, 0); // one byte per slice, each written by its slice only
  const std::function<void(std::size_t)> write = [&](std::size_t i) {
    SpanWriter out(device_part.subspan(offsets[i], sizes[i]));
    try {
      for (const Device& d : slice(devices, i)) encode(out, d);
      wrote_all[i] = out.full() ? 1 : 0;
    } catch (const std::logic_error&) {
      // Reported below, once every slice has ended.
    }
  };
  co_await engine::side_by_side(slices, write);
  if (std::find(wrote_all.begin(), wrote_all.end(), 0) != wrote_all.end())
    throw std::logic_error("a device took another number of bytes than were counted for it");
  co_return OwnedBuffer(w.release());
}

} // namespace tdw::ffi
