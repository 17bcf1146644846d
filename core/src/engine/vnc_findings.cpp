/*
 * Keeps the VNC findings in memory as a guarded state with a version that every change bumps, and
 * writes them to the cache folder on request. The mutators report whether they changed anything,
 * so callers decide whether a save is needed. Save copies the state under its lock and then
 * compares the copy's version with the last one written under a separate file lock, so each
 * version is written at most once and an older copy never replaces what a newer save wrote.
 * Without a folder, load and save do nothing.
 */
#include "engine/vnc_findings.h"

#include <algorithm>

#include "engine/vnc_findings_file.h"
#include "error.h"
#include "probe.h"
#include "util.h"

namespace tdw::engine {
namespace {

// How far the time a device was seen must move on to count as a change.
constexpr std::uint64_t kSeenStep = 24 * 60 * 60;

} // namespace

VncFindingStore::VncFindingStore(std::optional<std::filesystem::path> dir) : dir_(std::move(dir)) {}

void VncFindingStore::load() {
  if (!dir_) return;
  VncFindings read = read_vnc_findings(*dir_);
  const std::uint64_t version = state_.with([&](State& s) {
    s.findings = std::move(read);
    // The version is bumped rather than reset, so a save that copied the state before the load
    // counts as older and is skipped.
    return ++s.version;
  });
  // What was just read needs no writing.
  std::lock_guard lock(file_mutex_);
  saved_version_ = std::max(saved_version_, version);
}

void VncFindingStore::save() {
  if (!dir_) return;
  const Time now = util::now();
  State current = state_.with([now](State& s) {
    // What the file would not keep goes from memory too.
    if (keep_within_limits(s.findings, now)) ++s.version;
    return s;
  });
  std::lock_guard lock(file_mutex_);
  // Another save already wrote this version or a later one; e.g. two saves posted for changes 4
  // and 5 may both copy version 5, and only the first writes it.
  if (current.version <= saved_version_) return;
  try {
    write_vnc_findings(*dir_, std::move(current.findings), now);
    saved_version_ = current.version;
  } catch (const CoreError&) {
    // Kept in memory; the next change saves again.
  }
}

VncFindings VncFindingStore::copy() {
  return state_.with([](State& s) { return s.findings; });
}

std::vector<PortStatus> VncFindingStore::open_ports(std::string_view key, std::string_view address) {
  return state_.with([&](State& s) {
    std::vector<PortStatus> open;
    auto it = s.findings.find(key);
    if (it == s.findings.end() || it->second.address != address) return open;
    for (const VncFinding& f : it->second.ports) {
      open.push_back(PortStatus{f.port, probe::service_name(f.port), true, f.latency_ms});
    }
    return open;
  });
}

bool VncFindingStore::found_open(const std::string& key, const std::string& address, Port port,
                                 std::optional<std::uint32_t> latency_ms, Time at) {
  return state_.with([&](State& s) {
    DeviceVncFindings& device = s.findings[key];
    // Findings made at another address no longer count: the entry starts over at this address,
    // seen at `at`.
    if (device.address != address) device = DeviceVncFindings{address, {}, at};
    auto it = std::find_if(device.ports.begin(), device.ports.end(),
                           [port](const VncFinding& f) { return f.port == port; });
    // seen_at only moves forward, so a report older than the latest sighting leaves it as it is.
    const Time seen_at = std::max(device.seen_at, at);
    if (it == device.ports.end()) {
      device.ports.push_back(VncFinding{port, latency_ms, at});
    } else {
      // With no latency given, the known one is kept; found_at always takes `at`.
      const VncFinding updated{port, latency_ms ? latency_ms : it->latency_ms, at};
      // A repeat of the same port, latency and time that does not move seen_at changes nothing, so
      // no save follows.
      if (*it == updated && device.seen_at == seen_at) return false;
      *it = updated;
    }
    device.seen_at = seen_at;
    ++s.version;
    return true;
  });
}

bool VncFindingStore::found_closed(std::string_view key, std::string_view address, Port port) {
  return state_.with([&](State& s) {
    auto device = s.findings.find(key);
    if (device == s.findings.end() || device->second.address != address) return false;
    auto& ports = device->second.ports;
    const auto removed = std::erase_if(ports, [port](const VncFinding& f) { return f.port == port; });
    if (removed == 0) return false;
    // A device left without ports is dropped whole, its seen_at with it.
    if (ports.empty()) s.findings.erase(device);
    ++s.version;
    return true;
  });
}

bool VncFindingStore::seen(std::string_view key, std::string_view address, Time at) {
  return state_.with([&](State& s) {
    auto device = s.findings.find(key);
    if (device == s.findings.end() || device->second.address != address) return false;
    // With seen_at at 1000, a sighting at 87399 changes nothing; one at 87400, a full day later,
    // is stored.
    if (util::seconds_after(device->second.seen_at, at) < kSeenStep) return false;
    device->second.seen_at = at;
    ++s.version;
    return true;
  });
}

} // namespace tdw::engine
