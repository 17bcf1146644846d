#pragma once

// The VNC ports found open on devices, kept across starts in the cache
// folder. A VNC server such as TigerVNC counts every connection that closes
// before logging in against the address it came from, forgets the count
// only when a login from there succeeds, and from the fifth on turns the
// address away for longer and longer, the user's own viewer included. So a
// port once found open is not connected to again by any probe, the user's
// "Prüfen" included, however old the finding: it stands in for the port
// until a connection of the user's own viewer is refused there. A device
// not seen for a long time loses its findings when they are saved
// (engine/vnc_findings_file.h).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/guarded.h"
#include "models.h"

namespace tdw {

// One VNC port found open, and when it was last found so (by a probe, or
// by a login of the built-in viewer).
struct VncFinding {
  Port port = 0;
  std::optional<std::uint32_t> latency_ms; // of the probe that found it, when known
  Time found_at = 0;
  bool operator==(const VncFinding&) const = default;
};

// The findings of one device, made at one address: when the device's
// address changes they no longer count.
struct DeviceVncFindings {
  std::string address;
  std::vector<VncFinding> ports; // one per port, in the order found
  // When the device was last seen online by a probe, or a port of it found
  // open; to within a day (VncFindingStore::seen).
  Time seen_at = 0;
  bool operator==(const DeviceVncFindings&) const = default;
};

// By device key.
using VncFindings = std::map<std::string, DeviceVncFindings, std::less<>>;

namespace engine {

// The findings in memory and in their file. Every operation may be called
// from any thread; only load and save touch the file system.
class VncFindingStore {
 public:
  // Kept in `dir`; in memory only without one.
  explicit VncFindingStore(std::optional<std::filesystem::path> dir);

  // Reads the file, replacing what is in memory; a missing, unreadable or
  // damaged file gives no findings. Blocks on the file system.
  void load();
  // Drops what the file would not keep (keep_within_limits, now), then
  // writes what is in memory. Blocks on the file system; a failure is
  // dropped (the findings stay in memory, and the next save tries again).
  void save();

  // The ports of the device found open at `address`, as open probe results
  // with the latency they were found with.
  std::vector<PortStatus> open_ports(std::string_view key, std::string_view address);

  // The port was found open at `at`; a latency of none keeps the one known.
  // Returns whether anything changed.
  bool found_open(const std::string& key, const std::string& address, Port port,
                  std::optional<std::uint32_t> latency_ms, Time at);
  // The port answered that nothing listens there: its finding is dropped.
  // Returns whether there was one.
  bool found_closed(std::string_view key, std::string_view address, Port port);
  // The device, at `address`, was seen online at `at`. Counts as a change
  // (returns true) only a day after the time known, so that a device seen
  // every few minutes does not have the file written each time.
  bool seen(std::string_view key, std::string_view address, Time at);

  VncFindings copy();

 private:
  struct State {
    VncFindings findings;
    std::uint64_t version = 0; // counts the changes
  };

  const std::optional<std::filesystem::path> dir_;
  Guarded<State> state_;
  // One save at a time, and never an older state over a newer one. Taken
  // alone, like the state's lock.
  std::mutex file_mutex_;
  std::uint64_t saved_version_ = 0;
};

} // namespace engine
} // namespace tdw
