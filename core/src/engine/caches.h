#pragma once

// The engine's caches: per-server fetch outcomes, port probes, the local
// client's preferences. The VNC ports found open have their own store
// (engine/vnc_findings.h).

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "headscale/records.h"
#include "models.h"
#include "tailscale/prefs.h"

namespace tdw {

// The outcome of the last node fetch of one server.
struct ApiCache {
  // Kept through failed fetches; shared, never changed, so that a refresh
  // reads it without the cache's lock and without a copy.
  std::shared_ptr<const std::vector<headscale::Node>> nodes;
  std::optional<std::string> version; // once known, never asked again
  std::optional<std::string> error;   // display text of the last failure
  bool ok = false;
};

// The last port probe of a device: when, and every port's result.
struct ProbeEntry {
  Time probed_at = 0;
  std::vector<PortStatus> ports;
};
using ProbeCache = std::unordered_map<std::string, ProbeEntry>;

// The local client's preferences and when they were read.
struct PrefsEntry {
  Time read_at = 0;
  tailscale::Prefs prefs;
};

} // namespace tdw
