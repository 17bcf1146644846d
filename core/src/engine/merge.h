#pragma once

// Device merging: one server's nodes and the local client's peers become that
// server's devices, with the user's metadata and the last port probe laid
// over them, sorted by lower-cased name.

#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/caches.h"
#include "headscale/records.h"
#include "models.h"
#include "tailscale/status.h"

namespace tdw {

using DeviceMetaMap = std::map<std::string, DeviceMeta, std::less<>>;
// The operating system each device key last had from the local client, as
// views into the texts that hold them (the last snapshot's devices), which
// outlive the merge.
using KnownOsMap = std::unordered_map<std::string_view, std::string_view>;

// A node that a peer matches (same node key, or same numeric id and first
// IPv4) becomes one device with both sources; unmatched nodes and peers
// become devices of their own. `status` is null when the local client's
// status is not to be merged; an unmatched self peer becomes a device only
// when it names a node (engine::names_a_node). The server does not report
// operating systems: a node without a peer keeps the one `known_os` holds
// for its key. Reads nothing but its arguments and the clock; never fails.
// Runs in O(n log n) for n nodes and peers.
std::vector<Device> merge_devices(std::string_view server_id, const std::vector<headscale::Node>& nodes,
                                  const tailscale::Status* status, const DeviceMetaMap& metas,
                                  const ProbeCache& probe_cache, const KnownOsMap& known_os = {});

// One server's merge in two steps, so that the devices of several servers
// can be built side by side into one list: the plan matches nodes and peers
// and orders the devices (their number is then known), build() makes them.
// The plan refers to its arguments, which must outlive it; build() only reads
// the plan, so plans of different servers build on different threads at once.
class MergePlan {
 public:
  MergePlan(std::string_view server_id, const std::vector<headscale::Node>& nodes,
            const tailscale::Status* status, const DeviceMetaMap& metas);
  ~MergePlan();
  MergePlan(MergePlan&&) noexcept;
  MergePlan& operator=(MergePlan&&) noexcept;

  // How many devices the server has.
  std::size_t size() const;
  // Builds the devices, sorted, over the size() devices of `out`, whatever
  // they held.
  void build(std::span<Device> out, Time now, const ProbeCache& probe_cache, const KnownOsMap& known_os) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The same at a given time `now` (whole Unix seconds), appended to `out`.
// A refresh gathers every server's devices into one list this way, without
// a list per server to move them out of.
void merge_devices_into(std::vector<Device>& out, Time now, std::string_view server_id,
                        const std::vector<headscale::Node>& nodes, const tailscale::Status* status,
                        const DeviceMetaMap& metas, const ProbeCache& probe_cache,
                        const KnownOsMap& known_os = {});

// The same at a given time `now` (whole Unix seconds).
std::vector<Device> merge_devices_at(Time now, std::string_view server_id,
                                     const std::vector<headscale::Node>& nodes,
                                     const tailscale::Status* status, const DeviceMetaMap& metas,
                                     const ProbeCache& probe_cache, const KnownOsMap& known_os = {});

} // namespace tdw
