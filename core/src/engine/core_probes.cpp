// Device port probes: every due online device of the local tailnet, or one
// device on request. Results go to the probe cache first, then into the
// stored snapshot.
//
// VNC ports are the exception (engine/vnc_findings.h): one found open is not
// connected to again by the periodic probe, across starts and while its
// device goes offline and back; its finding stands in. A probe the user asks
// for takes a finding of the last ten minutes and connects otherwise; a port
// it finds closed loses its finding.

// GCC 12 reports Asio's coroutine frame allocation as mismatched new/delete
// (a false positive: the frame's own operator new and delete are paired).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <algorithm>
#include <chrono>
#include <functional>
#include <limits>
#include <optional>
#include <string>

#include "engine/blocking.h"
#include "engine/core.h"
#include "engine/parallel.h"
#include "error.h"
#include "launch/target.h"
#include "probe.h"
#include "util.h"

namespace tdw {
namespace {

namespace net = boost::asio;
using std::chrono::milliseconds;

constexpr milliseconds kOnlineTimeout{1200};
constexpr milliseconds kDeviceTimeout{1500};
constexpr std::size_t kConcurrentDevices = 16;
// How old a VNC finding may be for a probe the user asks for to take it.
constexpr Time kFreshFindingSecs = 600;

struct Due {
  std::string key;
  std::optional<Port> vnc_port;     // the one its settings name
  std::string address;
  std::vector<Port> ports;          // to probe now
  std::vector<PortStatus> carried;  // found open before, not probed again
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

// Splits the ports to probe into those with a finding made at `since` or
// later (their findings) and the rest (to connect to).
Due plan(Inner& inner, const Device& device, std::string address, const std::vector<Port>& ports, Time since) {
  const std::vector<PortStatus> known = inner.vnc_findings.open_ports(device.key, address, since);
  Due due{device.key, device.meta.vnc_port, std::move(address), {}, {}};
  for (Port port : ports) {
    auto found = std::find_if(known.begin(), known.end(), [port](const PortStatus& p) { return p.port == port; });
    if (found != known.end()) {
      due.carried.push_back(*found);
    } else {
      due.ports.push_back(port);
    }
  }
  return due;
}

// The VNC findings the probed ports give: an open VNC port (or one found
// before) is found now, a closed port loses its finding. Returns whether any
// finding changed.
bool take_findings(Inner& inner, const Due& due, const std::vector<PortStatus>& probed, Time at) {
  const std::vector<PortStatus> known =
      inner.vnc_findings.open_ports(due.key, due.address, std::numeric_limits<Time>::min());
  bool changed = false;
  for (const PortStatus& p : probed) {
    const bool had = std::any_of(known.begin(), known.end(), [&](const PortStatus& k) { return k.port == p.port; });
    if (!p.open) {
      changed |= inner.vnc_findings.found_closed(due.key, due.address, p.port);
    } else if (had || is_vnc_port(due.vnc_port, p.port)) {
      changed |= inner.vnc_findings.found_open(due.key, due.address, p.port, p.latency_ms, at);
    }
  }
  return changed;
}

// Writes the findings to the cache folder, off the worker threads.
net::awaitable<void> save_findings(InnerPtr inner) {
  auto save = [inner] { inner->vnc_findings.save(); };
  co_await engine::run_blocking(std::move(save));
}

// Into the probe cache; the stored snapshot is the caller's
// (Inner::apply_probes, once for all devices of a run).
void record(Inner& inner, const std::string& key, const std::vector<PortStatus>& ports, Time probed_at) {
  inner.probe_cache.with([&](ProbeCache& cache) { cache[key] = ProbeEntry{probed_at, ports}; });
}

std::vector<Due> due_devices(Inner& inner, const Snapshot& snapshot, const std::vector<Port>& ports,
                             std::uint32_t max_age_secs, Time now) {
  std::vector<Due> due;
  for (const Device& d : snapshot.devices) {
    if (!d.online || !d.in_local_netmap || d.is_self) continue;
    if (d.probed_at && now - *d.probed_at < static_cast<Time>(max_age_secs)) continue;
    auto address = launch::device_address(d);
    if (!address) continue;
    // Every finding stands, however old.
    due.push_back(plan(inner, d, std::move(*address), ports, std::numeric_limits<Time>::min()));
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
    due = due_devices(*inner, *before, ports, max_age_secs, util::now());
  }

  std::vector<std::vector<PortStatus>> results(due.size());
  std::function<net::awaitable<void>(std::size_t)> probe_one = [&](std::size_t i) -> net::awaitable<void> {
    results[i] = co_await probe::probe_ports(due[i].address, due[i].ports, kOnlineTimeout);
  };
  co_await engine::run_bounded(due.size(), kConcurrentDevices, std::move(probe_one));

  const Time probed_at = util::now();
  bool findings_changed = false;
  std::vector<Inner::Probed> probed;
  probed.reserve(due.size());
  for (std::size_t i = 0; i < due.size(); ++i) {
    findings_changed |= take_findings(*inner, due[i], results[i], probed_at);
    results[i].insert(results[i].end(), due[i].carried.begin(), due[i].carried.end());
    sort_by_port(results[i]);
    record(*inner, due[i].key, results[i], probed_at);
    probed.push_back(Inner::Probed{std::move(due[i].key), std::move(results[i]), probed_at});
  }
  inner->apply_probes(probed);
  if (findings_changed) co_await save_findings(inner);
  co_return inner->snapshot.get();
}

net::awaitable<std::vector<PortStatus>> probe_device_task(InnerPtr inner, std::string key) {
  const Device device = inner->device(key);
  if (inner->demo()) co_return device.open_ports;
  auto address = launch::device_address(device);
  if (!address) throw CoreError::not_found("Keine Adresse");
  // Findings younger than ten minutes stand in.
  const Time since = util::now() - kFreshFindingSecs + 1;
  const Due due = plan(*inner, device, std::move(*address), probe_ports(*inner), since);
  std::vector<PortStatus> results = co_await probe::probe_ports(due.address, due.ports, kDeviceTimeout);
  const Time probed_at = util::now();
  const bool findings_changed = take_findings(*inner, due, results, probed_at);
  results.insert(results.end(), due.carried.begin(), due.carried.end());
  sort_by_port(results);
  record(*inner, device.key, results, probed_at);
  inner->apply_probes({Inner::Probed{device.key, results, probed_at}});
  if (findings_changed) co_await save_findings(inner);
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
