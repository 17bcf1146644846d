// Device port probes: every due online device of the local tailnet, or one
// device on request. Results go to the probe cache first, then into the
// stored snapshot.
//
// VNC ports are the exception (engine/vnc_findings.h): one found open is not
// connected to again by any probe, periodic or asked for by the user, across
// starts and while its device goes offline and back, however old the
// finding; the finding stands in, with the latency it was found with. Only a
// connection of the user's own viewer confirms or drops it.

// GCC 12 reports Asio's coroutine frame allocation as mismatched new/delete
// (a false positive: the frame's own operator new and delete are paired).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <algorithm>
#include <chrono>
#include <functional>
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

// Splits the ports to probe into those with a finding (their findings) and
// the rest (to connect to).
Due plan(Inner& inner, const Device& device, std::string address, const std::vector<Port>& ports) {
  const std::vector<PortStatus> known = inner.vnc_findings.open_ports(device.key, address);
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

// The VNC findings the probed ports give: an open VNC port is found now; a
// port that answers that nothing listens there loses its finding, while one
// that does not answer in time (a device asleep) keeps it. `online`: the
// device is seen online now. Returns whether any finding changed.
bool take_findings(Inner& inner, const Due& due, const std::vector<probe::PortAnswer>& probed, bool online,
                   Time at) {
  bool changed = online && inner.vnc_findings.seen(due.key, due.address, at);
  for (const probe::PortAnswer& a : probed) {
    const PortStatus& p = a.status;
    if (p.open && is_vnc_port(due.vnc_port, p.port)) {
      changed |= inner.vnc_findings.found_open(due.key, due.address, p.port, p.latency_ms, at);
    } else if (a.refused) {
      changed |= inner.vnc_findings.found_closed(due.key, due.address, p.port);
    }
  }
  return changed;
}

// The probe results of the answers and the findings carried, sorted by port.
std::vector<PortStatus> results_of(std::vector<probe::PortAnswer> answers, const std::vector<PortStatus>& carried) {
  std::vector<PortStatus> results;
  results.reserve(answers.size() + carried.size());
  for (probe::PortAnswer& a : answers) results.push_back(std::move(a.status));
  results.insert(results.end(), carried.begin(), carried.end());
  sort_by_port(results);
  return results;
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
    due.push_back(plan(inner, d, std::move(*address), ports));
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

  std::vector<std::vector<probe::PortAnswer>> answers(due.size());
  std::function<net::awaitable<void>(std::size_t)> probe_one = [&](std::size_t i) -> net::awaitable<void> {
    answers[i] = co_await probe::probe_port_answers(due[i].address, due[i].ports, kOnlineTimeout);
  };
  co_await engine::run_bounded(due.size(), kConcurrentDevices, std::move(probe_one));

  const Time probed_at = util::now();
  bool findings_changed = false;
  std::vector<Inner::Probed> probed;
  probed.reserve(due.size());
  for (std::size_t i = 0; i < due.size(); ++i) {
    // Every device probed here is online.
    findings_changed |= take_findings(*inner, due[i], answers[i], true, probed_at);
    std::vector<PortStatus> results = results_of(std::move(answers[i]), due[i].carried);
    record(*inner, due[i].key, results, probed_at);
    probed.push_back(Inner::Probed{std::move(due[i].key), std::move(results), probed_at});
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
  const Due due = plan(*inner, device, std::move(*address), probe_ports(*inner));
  std::vector<probe::PortAnswer> answers = co_await probe::probe_port_answers(due.address, due.ports, kDeviceTimeout);
  const Time probed_at = util::now();
  const bool findings_changed = take_findings(*inner, due, answers, device.online, probed_at);
  std::vector<PortStatus> results = results_of(std::move(answers), due.carried);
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
