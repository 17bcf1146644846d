// Device port probes: every due online device of the local tailnet, or one
// device on request. Results go to the probe cache first, then into the
// stored snapshot.
//
// VNC ports are the exception of the periodic probe: one found open is not
// connected to again while its device stays online, its last result stands
// in. A VNC server such as TigerVNC counts every connection that closes
// before logging in as a failed login and, after five, turns this computer
// away, the user's own viewer included; a probe every two minutes would get
// there by itself.

// GCC 12 reports Asio's coroutine frame allocation as mismatched new/delete
// (a false positive: the frame's own operator new and delete are paired).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "engine/core.h"
#include "launch/target.h"
#include "engine/parallel.h"
#include "error.h"
#include "probe.h"
#include "util.h"

namespace tdw {
namespace {

namespace net = boost::asio;
using std::chrono::milliseconds;

constexpr milliseconds kOnlineTimeout{1200};
constexpr milliseconds kDeviceTimeout{1500};
constexpr std::size_t kConcurrentDevices = 16;

struct Due {
  std::string key;
  std::optional<Port> vnc_port;     // the one its settings name
  std::string address;
  std::vector<Port> ports;          // to probe now
  std::vector<PortStatus> carried;  // known open VNC ports, not probed again
};

std::vector<Port> probe_ports(const Inner& inner) {
  return inner.config.read([](const AppConfig& c) { return c.settings.probe_ports; });
}

void sort_by_port(std::vector<PortStatus>& ports) {
  std::stable_sort(ports.begin(), ports.end(),
                   [](const PortStatus& a, const PortStatus& b) { return a.port < b.port; });
}

// The VNC ports of a device: the usual ones and the one its settings name.
bool is_vnc_port(const std::optional<Port>& vnc_port, Port port) {
  return probe::service_name(port) == "VNC" || vnc_port == port;
}

// Into the probe cache and the known VNC ports; the stored snapshot is the
// caller's (Inner::apply_probes, once for all devices of a run).
void record(Inner& inner, const std::string& key, const std::optional<Port>& vnc_port,
            const std::vector<PortStatus>& ports, Time probed_at) {
  inner.probe_cache.with([&](ProbeCache& cache) { cache[key] = ProbeEntry{probed_at, ports}; });
  std::vector<PortStatus> vnc_open;
  for (const PortStatus& p : ports) {
    if (p.open && is_vnc_port(vnc_port, p.port)) vnc_open.push_back(p);
  }
  inner.vnc_open_ports.with([&](VncOpenPorts& known) {
    if (vnc_open.empty()) {
      known.erase(key);
    } else {
      known[key] = std::move(vnc_open);
    }
  });
}

// A device that has gone offline may come back with a restarted VNC
// server, or without one: its VNC ports are probed again then.
void forget_offline(Inner& inner, const Snapshot& snapshot) {
  inner.vnc_open_ports.with([&](VncOpenPorts& known) {
    for (const Device& d : snapshot.devices) {
      if (!d.online) known.erase(d.key);
    }
  });
}

std::vector<Due> due_devices(Inner& inner, const Snapshot& snapshot, const std::vector<Port>& ports,
                             std::uint32_t max_age_secs, Time now) {
  const VncOpenPorts known = inner.vnc_open_ports.copy();
  std::vector<Due> due;
  for (const Device& d : snapshot.devices) {
    if (!d.online || !d.in_local_netmap || d.is_self) continue;
    if (d.probed_at && now - *d.probed_at < static_cast<Time>(max_age_secs)) continue;
    auto address = launch::device_address(d);
    if (!address) continue;
    Due entry{d.key, d.meta.vnc_port, std::move(*address), {}, {}};
    const auto open = known.find(d.key);
    for (Port port : ports) {
      const PortStatus* last = nullptr;
      if (open != known.end() && is_vnc_port(d.meta.vnc_port, port)) {
        for (const PortStatus& p : open->second) {
          if (p.port == port) last = &p;
        }
      }
      if (last) {
        entry.carried.push_back(*last);
      } else {
        entry.ports.push_back(port);
      }
    }
    due.push_back(std::move(entry));
  }
  return due;
}

net::awaitable<SharedSnapshot> probe_online_task(InnerPtr inner, std::uint32_t max_age_secs) {
  std::vector<Due> due;
  {
    // Let go before the probes, so that the engine's snapshot is not held
    // for their run.
    const SharedSnapshot before = inner->snapshot.get();
    if (!before) throw CoreError::config("Noch keine Daten");
    if (inner->demo()) co_return before;
    const std::vector<Port> ports = probe_ports(*inner);
    forget_offline(*inner, *before);
    due = due_devices(*inner, *before, ports, max_age_secs, util::now());
  }

  std::vector<std::vector<PortStatus>> results(due.size());
  std::function<net::awaitable<void>(std::size_t)> probe_one = [&](std::size_t i) -> net::awaitable<void> {
    results[i] = co_await probe::probe_ports(due[i].address, due[i].ports, kOnlineTimeout);
  };
  co_await engine::run_bounded(due.size(), kConcurrentDevices, std::move(probe_one));

  const Time probed_at = util::now();
  std::vector<Inner::Probed> probed;
  probed.reserve(due.size());
  for (std::size_t i = 0; i < due.size(); ++i) {
    results[i].insert(results[i].end(), due[i].carried.begin(), due[i].carried.end());
    sort_by_port(results[i]);
    record(*inner, due[i].key, due[i].vnc_port, results[i], probed_at);
    probed.push_back(Inner::Probed{std::move(due[i].key), std::move(results[i]), probed_at});
  }
  inner->apply_probes(probed);
  co_return inner->snapshot.get();
}

net::awaitable<std::vector<PortStatus>> probe_device_task(InnerPtr inner, std::string key) {
  const Device device = inner->device(key);
  if (inner->demo()) co_return device.open_ports;
  auto address = launch::device_address(device);
  if (!address) throw CoreError::not_found("Keine Adresse");
  const std::vector<Port> ports = probe_ports(*inner);
  std::vector<PortStatus> results = co_await probe::probe_ports(std::move(*address), ports, kDeviceTimeout);
  sort_by_port(results);
  const Time probed_at = util::now();
  record(*inner, device.key, device.meta.vnc_port, results, probed_at);
  inner->apply_probes({Inner::Probed{device.key, results, probed_at}});
  co_return results;
}

} // namespace

CoreService::Task<SharedSnapshot> Core::probe_online(std::uint32_t max_age_secs) {
  return probe_online_task(inner_, max_age_secs);
}

CoreService::Task<std::vector<PortStatus>> Core::probe_device(std::string device_key) {
  return probe_device_task(inner_, std::move(device_key));
}

} // namespace tdw
