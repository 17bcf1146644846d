// Device port probes: every due online device of the local tailnet, or one
// device on request. Results go to the probe cache first, then into the
// stored snapshot.

// GCC 12 reports Asio's coroutine frame allocation as mismatched new/delete
// (a false positive: the frame's own operator new and delete are paired).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <algorithm>
#include <chrono>
#include <functional>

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
  std::string address;
};

std::vector<Port> probe_ports(const Inner& inner) {
  return inner.config.read([](const AppConfig& c) { return c.settings.probe_ports; });
}

void sort_by_port(std::vector<PortStatus>& ports) {
  std::stable_sort(ports.begin(), ports.end(),
                   [](const PortStatus& a, const PortStatus& b) { return a.port < b.port; });
}

void record(Inner& inner, const std::string& key, const std::vector<PortStatus>& ports, Time probed_at) {
  inner.probe_cache.with([&](ProbeCache& cache) { cache[key] = ProbeEntry{probed_at, ports}; });
  inner.apply_probe(key, ports, probed_at);
}

std::vector<Due> due_devices(const Snapshot& snapshot, std::uint32_t max_age_secs, Time now) {
  std::vector<Due> due;
  for (const Device& d : snapshot.devices) {
    if (!d.online || !d.in_local_netmap || d.is_self) continue;
    if (d.probed_at && now - *d.probed_at < static_cast<Time>(max_age_secs)) continue;
    if (auto address = launch::device_address(d)) due.push_back({d.key, std::move(*address)});
  }
  return due;
}

net::awaitable<Snapshot> probe_online_task(InnerPtr inner, std::uint32_t max_age_secs) {
  auto before = inner->snapshot.copy();
  if (!before) throw CoreError::config("Noch keine Daten");
  if (inner->demo()) co_return std::move(*before);

  const std::vector<Port> ports = probe_ports(*inner);
  const std::vector<Due> due = due_devices(*before, max_age_secs, util::now());

  std::vector<std::vector<PortStatus>> results(due.size());
  std::function<net::awaitable<void>(std::size_t)> probe_one = [&](std::size_t i) -> net::awaitable<void> {
    results[i] = co_await probe::probe_ports(due[i].address, ports, kOnlineTimeout);
  };
  co_await engine::run_bounded(due.size(), kConcurrentDevices, std::move(probe_one));

  const Time probed_at = util::now();
  for (std::size_t i = 0; i < due.size(); ++i) {
    sort_by_port(results[i]);
    record(*inner, due[i].key, results[i], probed_at);
  }
  auto after = inner->snapshot.copy();
  co_return after ? std::move(*after) : std::move(*before);
}

net::awaitable<std::vector<PortStatus>> probe_device_task(InnerPtr inner, std::string key) {
  const Device device = inner->device(key);
  if (inner->demo()) co_return device.open_ports;
  auto address = launch::device_address(device);
  if (!address) throw CoreError::not_found("Keine Adresse");
  const std::vector<Port> ports = probe_ports(*inner);
  std::vector<PortStatus> results = co_await probe::probe_ports(std::move(*address), ports, kDeviceTimeout);
  sort_by_port(results);
  record(*inner, key, results, util::now());
  co_return results;
}

} // namespace

CoreService::Task<Snapshot> Core::probe_online(std::uint32_t max_age_secs) {
  return probe_online_task(inner_, max_age_secs);
}

CoreService::Task<std::vector<PortStatus>> Core::probe_device(std::string device_key) {
  return probe_device_task(inner_, std::move(device_key));
}

} // namespace tdw
